; A program busy elsewhere when keys come: echoes the first key, then computes for some 270
; million instructions without looking at the port, then takes one key, echoes it and halts
; (End $0029). Keys typed meanwhile replace each other, so the one it finds is the newest.
        .include "tavi3.inc"

        WAIT_KEY
        sta PORT
        ldx #0
        ldy #0
delay:  dey                 ; 256 x 256 x 256 x ROUNDS rounds of DEY / BNE
        bne delay
        dex
        bne delay
        inc rounds_low
        bne delay
        inc rounds
        lda rounds
        cmp #ROUNDS
        bne delay
        lda PORT
        sta PORT
        HALT

ROUNDS = 8
rounds_low: .byte 0
rounds:     .byte 0
