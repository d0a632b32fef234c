new
10 rem multiplication table
20 for i = 1 to 9
30 for j = 1 to 9
40 p = i * j
50 if p < 10 then print ' ',
60 print p,
70 next j
80 print
90 next i
