; The demo image: a greeting, then every key typed is shown on the display.
        .include "tavi3.inc"

start:  PRINT_TEXT "TAVI-3 READY"
        lda #NEWLINE
        sta PORT
wait:   lda PORT            ; take a key, or NO_KEY
        cmp #NO_KEY
        beq wait
        sta PORT            ; show it
        jmp wait
