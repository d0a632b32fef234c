new
10 rem factorials until they overflow 16 bits
20 f = 1
30 for n = 1 to 20
40 g = f * n
50 if g / n <> f then goto 90
60 f = g
70 print 'factorial of ', n, 'is ', f
80 next n
90 print 'factorial of ', n, 'wraps to ', g
