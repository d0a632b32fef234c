new
10 rem primes below 1000, ten to a row
20 k = 0
30 for n = 2 to 999
40 for d = 2 to n
50 if d * d > n then goto 80
60 if n - n / d * d = 0 then goto 120
70 next d
80 print n,
90 k = k + 1
100 if k - k / 10 * 10 > 0 then 120
110 print
120 next n
130 print
140 print k, 'primes'
