; Thirty lines for the screen view's tests: "LINE 01" to "LINE 30", each ended by a newline,
; then a halt. The screen has 24 rows and never scrolls, so lines 25 to 30 land on rows 0 to 5
; over lines 1 to 6, and rows 6 to 23 keep lines 7 to 24.
        .include "tavi3.inc"

        ldx #CH_0           ; tens digit
        ldy #CH_0 + 1       ; ones digit
line:   PRINT_TEXT "LINE "
        stx PORT
        sty PORT
        PRINT_NEWLINE
        cpx #CH_0 + 3       ; "30" was the last
        bne next
        cpy #CH_0
        beq done
next:   iny
        cpy #CH_0 + 10
        bne line
        ldy #CH_0
        inx
        jmp line
done:   HALT
