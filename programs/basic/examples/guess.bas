new
10 rem guess my number, 1 to 100
20 print 'type any number to shuffle',
30 input s
40 x = s * 75 + 74
50 x = x - x / 100 * 100
60 if x < 0 then x = x + 100
70 x = x + 1
80 t = 0
90 print 'your guess',
100 input g
110 t = t + 1
120 if g < x then print 'too low'
130 if g > x then print 'too high'
140 if g <> x then goto 90
150 print 'right in ', t, 'tries'
