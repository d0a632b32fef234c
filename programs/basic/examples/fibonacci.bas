new
10 rem fibonacci numbers up to 32767
20 a = 0
30 b = 1
40 n = 1
50 print n, b
60 c = a + b
70 a = b
80 b = c
90 n = n + 1
100 if b > 0 then goto 50
110 print 'the next one wraps to ', b
