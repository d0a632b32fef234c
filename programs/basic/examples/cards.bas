new
10 rem higher or lower. is the next card higher? press h or l, another key stops
20 for i = 0 to 51. at i = i / 4 + 1. next
30 for i = 51 to 1 step -1. k = i + 1. j = rnd k
35 t = at i. at i = at j. at j = t. next
40 s = 0. n = 0
50 p = at n. print 'card ', p, 'h or l ',
60 k = key. if k = -1 then 60
70 if k <> 8 then if k <> 12 then 130
80 n = n + 1. c = at n. print 'next ', c,
90 if k = 8 then if c > p then s = s + 1
100 if k = 12 then if c < p then s = s + 1
110 print 'score ', s
120 if n < 51 then 50
130 print 'game over ', s, 'right of ', n
