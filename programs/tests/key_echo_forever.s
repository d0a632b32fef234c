; Key echo that never halts: shows every key it takes, for as long as the process runs.
        .include "tavi3.inc"

wait:   lda PORT            ; take a key, or NO_KEY
        cmp #NO_KEY
        beq wait
        sta PORT            ; show it
        jmp wait
