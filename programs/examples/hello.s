; A first TAVI-3 program to copy: asks for a name, echoes it as it is typed and greets it.
;
;   make build                                   assembles it into build/programs/hello.bin
;   build/tavi3-trace build/programs/hello.bin --keys $'ada\n' --display
;   mkdir -p run && cp build/programs/hello.bin run/basic.bin && cd run && ../build/tavi3
        .include "tavi3.inc"

MAX_NAME = 16

; Variables live in free RAM at $1000 (the BSS segment), not in the image.
        .segment "BSS"
name:   .res MAX_NAME       ; at $1000: its low byte is 0, so name,X reaches name + X (OR = add)
length: .res 1

        .segment "CODE"
start:  PRINT_TEXT "WHAT IS YOUR NAME?"
        PRINT_NEWLINE
        ldx #0
read:   WAIT_KEY            ; A = the key's code
        cmp #KEY_ENTER
        beq greet
        cpx #MAX_NAME
        BGE read            ; name full: ignore the key (a 6502 would need BCS here)
        sta PORT            ; echo it
        sta name,x
        inx
        jmp read

greet:  stx length
        PRINT_NEWLINE
        PRINT_TEXT "HELLO, "
        jsr print_name
        PRINT_CHAR '!'
        PRINT_NEWLINE
        HALT

; Prints the typed name. X counts up from 0: no BPL/BMI, so loops end on an equality test.
print_name:
        ldx #0
next:   cpx length
        beq done
        lda name,x
        sta PORT
        inx
        jmp next
done:   rts
