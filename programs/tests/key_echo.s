; Key echo for the end-to-end tests: shows every key it takes and halts after a full stop.
; The halt byte stands at "done", so the end line names it.
        .include "tavi3.inc"

CH_STOP = $2E           ; "." ends the run

wait:   lda PORT            ; take a key, or NO_KEY
        cmp #NO_KEY
        beq wait
        sta PORT            ; show it
        cmp #CH_STOP
        bne wait
done:   .byte $00           ; halt: End $000E
