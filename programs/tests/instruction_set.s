; The instruction set checked by the machine itself: every carried-out instruction is run through
; the cases where this machine parts from the 6502, and the program halts at an address that names
; the outcome. It expects one key, "a", typed (or piped) while it runs, and shows "TAVI3" and a
; line break on the display.
;
;   End $0003   every check passed
;   End $0201   BEQ and BNE follow Z
;   End $0202   BCS and BCC follow C; SEC and CLC change C alone
;   End $0203   a backward branch repeats a loop
;   End $0204   the stack starts at $0F00; JSR pushes the address after it, low byte first; RTS
;               goes on exactly there
;   End $0205   RTS pulls the high byte first, then the low byte, and goes on at that address
;   End $0206   PLP loads every flag but bit 5; PHP pushes bit 5 as 0 and B as it stands
;   End $0210   loads set Z from the byte and clear C
;   End $0211   zero page and absolute stores keep the flags; loads read the bytes back
;   End $0212   zero page indexed does not wrap: $F0,X with X = $20 reaches $0110
;   End $0213   absolute indexed merges the index by OR: $10F0,X with X = $20 reaches $10F0
;   End $0214   indirect indexed merges Y by OR; a pointer at $FF takes its high byte from $0100
;   End $0215   $4000-$7FFF reads 0 and drops writes; $2000-$3FFF is RAM again
;   End $0216   a read of the keyboard port takes the key and leaves NO_KEY
;   End $0217   ADC and SBC at the port; INC in the empty region
;   End $0220   ADC: C from the 9-bit sum, Z only when the whole sum is 0
;   End $0221   ADC zero page and absolute
;   End $0222   SBC subtracts C as the borrow and sets C on a negative difference
;   End $0223   SBC zero page and absolute
;   End $0224   AND clears C
;   End $0225   CMP: Z when equal, C when A is below the operand
;   End $0226   CPX, as CMP on X
;   End $0227   CPY, as CMP on Y
;   End $0228   INC: Z from the byte written back, C cleared
;   End $0229   INX wraps with Z = 1, C = 0; INY wraps with Z = 0, C = 1
;   End $022A   DEX and DEY set C when they wrap to $FF
;   End $0230   transfers change no flag
;   End $0231   an opcode the machine does not carry out takes one byte; its operand runs next
;   End $0232   TXS moves the stack into page zero; JSR pushes there
;
; Any other end means the program went astray (a jump, call or return landed elsewhere) in the
; first check that did not pass.
;
; Layout, fixed so that the end addresses above hold: $0000 jumps over the data; $0003 is the
; halt of success; pages 0 and 1 are data the checks write while they run; page 2 is a table of
; halt bytes, one for each check; the code starts at $0300. The stack stays at $0F00 until the
; last check moves it to $00DF.
        .include "tavi3.inc"

FAILS   = $0200         ; check $nn halts at FAILS + $nn
VAL     = $30           ; zero page bytes $30-$3F for the operands
PTR     = $40           ; an indirect pointer, $40-$41
TABLE   = $10F0         ; OR-merge: $10F0 OR $20 = $10F0 (6502: $10F0 + $20 = $1110)

check   .set 0

; Starts check number n: its failures halt at FAILS + n. Numbers ascend.
.macro CHECK n
        .assert n > check, error, "checks must be numbered in ascending order"
        check .set n
.endmacro

; Halts at this check's address unless `branch` is taken here.
.macro EXPECT_TAKEN branch
        branch :+
        jmp FAILS + check
:
.endmacro

; Halts at this check's address if `branch` is taken here.
.macro EXPECT_NOT_TAKEN branch
        branch :+
        jmp :++
:       jmp FAILS + check
:
.endmacro

; Z and C as given (0 or 1). Branches and jumps change no flag, so one test follows the other.
.macro EXPECT_FLAGS zf, cf
    .if zf
        EXPECT_TAKEN beq
    .else
        EXPECT_TAKEN bne
    .endif
    .if cf
        EXPECT_TAKEN bcs
    .else
        EXPECT_TAKEN bcc
    .endif
.endmacro

.macro EXPECT_A value
        cmp #value
        EXPECT_TAKEN beq
.endmacro

.macro EXPECT_X value
        cpx #value
        EXPECT_TAKEN beq
.endmacro

.macro EXPECT_Y value
        cpy #value
        EXPECT_TAKEN beq
.endmacro

; The byte at `address` (loaded into A).
.macro EXPECT_BYTE address, value
        lda address
        EXPECT_A value
.endmacro

        jmp start
pass:   brk                     ; $0003: End $0003, every check passed
        .res FAILS - 4          ; pages 0 and 1: written by the checks
        .res 256, $00           ; FAILS: a halt byte for each check
start:
        .assert pass = $0003, error, "the halt of success must stand at $0003"
        .assert start = FAILS + 256, error, "the halt table must fill page 2"

; ---- Branches and the carry: every later check relies on them ------------------------------

        CHECK $01               ; BEQ and BNE follow Z
        lda #0
        EXPECT_TAKEN beq
        EXPECT_NOT_TAKEN bne
        lda #1
        EXPECT_TAKEN bne
        EXPECT_NOT_TAKEN beq

        CHECK $02               ; BCS and BCC follow C; SEC and CLC change C alone
        lda #0                  ; Z = 1
        sec
        EXPECT_TAKEN bcs
        EXPECT_NOT_TAKEN bcc
        EXPECT_TAKEN beq
        clc
        EXPECT_TAKEN bcc
        EXPECT_NOT_TAKEN bcs
        EXPECT_TAKEN beq

        CHECK $03               ; a backward branch repeats a loop
        ldy #0
        ldx #3
:       iny
        dex
        bne :-
        EXPECT_Y 3

; ---- The stack: before anything else moves SP from $0F00 -----------------------------------

        CHECK $04               ; JSR pushes the address after it, low byte first
        tsx
        EXPECT_X $00            ; SP = $0F00: TSX gives its low byte
        ldy #$41
        jsr look_at_return
after_jsr:
        iny                     ; RTS goes on here (6502: the byte before, then + 1)
        EXPECT_Y $43
        tsx
        EXPECT_X $00            ; SP back at $0F00
        jmp returned
look_at_return:
        tsx
        EXPECT_X $FE            ; two bytes pushed
        EXPECT_BYTE $0F00, <after_jsr   ; low byte at the old SP (6502: high byte of after_jsr - 1)
        EXPECT_BYTE $0EFF, >after_jsr
        iny
        rts
returned:

        CHECK $05               ; RTS pulls the high byte first, then the low byte
        lda #>rts_target
        sta $0F01
        lda #<rts_target
        sta $0F02
        rts                     ; SP = $0F00: pulls $0F01, then $0F02
        jmp FAILS + check
rts_target:
        tsx
        EXPECT_X $02            ; SP = $0F02, not wrapped in a page
        php                     ; two pushes take SP back to $0F00
        php

        CHECK $06               ; PLP loads every flag but bit 5; PHP pushes bit 5 as 0 and B as it stands
        ; With SP = $0F00, PLP pulls the byte at $0F01 and PHP pushes to $0F01 again.
        lda #$FF
        sta $0F01
        plp
        EXPECT_FLAGS 1, 1
        php
        EXPECT_BYTE $0F01, $DF  ; bit 5 pushed as 0 (6502: $FF)
        lda #$10                ; B alone
        sta $0F01
        plp
        EXPECT_FLAGS 0, 0
        php
        EXPECT_BYTE $0F01, $10  ; (6502: $30)
        lda #$02
        sta $0F01
        plp
        EXPECT_FLAGS 1, 0
        php
        lda #$21                ; C and bit 5
        sta $0F01
        plp
        EXPECT_FLAGS 0, 1
        php
        EXPECT_BYTE $0F01, $01
        tsx
        EXPECT_X $00

; ---- Loads, stores and addresses ----------------------------------------------------------

        CHECK $10               ; loads set Z from the byte and clear C (6502: keep C)
        sec
        lda #0
        EXPECT_FLAGS 1, 0
        sec
        lda #$80
        EXPECT_FLAGS 0, 0       ; (6502: N = 1, C = 1)
        EXPECT_A $80
        sec
        ldx #0
        EXPECT_FLAGS 1, 0
        sec
        ldx #$FF
        EXPECT_FLAGS 0, 0
        EXPECT_X $FF
        sec
        ldy #0
        EXPECT_FLAGS 1, 0
        sec
        ldy #$01
        EXPECT_FLAGS 0, 0
        EXPECT_Y $01

        CHECK $11               ; zero page and absolute stores keep the flags; loads read back
        lda #$5A
        ldx #$A5
        ldy #0
        sec                     ; Z = 1, C = 1
        sta VAL
        stx VAL+1
        sty VAL+2
        sta $1234
        stx $1235
        sty $1236
        EXPECT_FLAGS 1, 1
        sec
        lda VAL+2
        EXPECT_FLAGS 1, 0
        ldx VAL
        EXPECT_X $5A
        ldy VAL+1
        EXPECT_Y $A5
        sec
        lda a:VAL+1
        EXPECT_FLAGS 0, 0
        EXPECT_A $A5
        sec
        ldx $1236
        EXPECT_FLAGS 1, 0
        ldx a:VAL
        EXPECT_X $5A
        ldy $1234
        EXPECT_Y $5A
        ldy a:VAL+1
        EXPECT_Y $A5
        EXPECT_BYTE $1235, $A5

        CHECK $12               ; zero page indexed does not wrap: $F0,X with X = $20 reaches $0110
        lda #$66
        sta $10                 ; where a 6502 would reach
        lda #$99
        ldx #$20
        sta $F0,x
        EXPECT_BYTE $0110, $99
        EXPECT_BYTE $10, $66
        sec
        lda $F0,x
        EXPECT_FLAGS 0, 0
        EXPECT_A $99
        ldy $F0,x
        EXPECT_Y $99
        ldy #$20
        ldx $F0,y
        EXPECT_X $99
        ldx #$20
        lda #$99
        cmp $F0,x
        EXPECT_FLAGS 1, 0

        CHECK $13               ; absolute indexed merges the index by OR: $10F0,X with X = $20 reaches $10F0
        lda #$11
        sta TABLE + $20         ; $1110, where a 6502 would reach
        lda #$F0
        sta TABLE
        ldx #$20
        ldy #$20
        sec
        lda TABLE,x             ; or-ok: the OR is what is checked
        EXPECT_FLAGS 0, 0
        EXPECT_A $F0
        lda TABLE,y             ; or-ok: the OR is what is checked
        EXPECT_A $F0
        ldy TABLE,x             ; or-ok: the OR is what is checked
        EXPECT_Y $F0
        ldy #$20
        ldx TABLE,y             ; or-ok: the OR is what is checked
        EXPECT_X $F0
        ldx #$20
        lda #$F0
        cmp TABLE,x             ; or-ok: the OR is what is checked
        EXPECT_FLAGS 1, 0
        cmp TABLE,y             ; or-ok: the OR is what is checked
        EXPECT_FLAGS 1, 0
        ldx #$21
        ldy #$22
        lda #$77
        sta TABLE,x             ; or-ok: $10F1 (6502: $1111)
        sta TABLE,y             ; or-ok: $10F2 (6502: $1112)
        EXPECT_BYTE TABLE + 1, $77
        EXPECT_BYTE TABLE + 2, $77
        EXPECT_BYTE TABLE + $21, $00
        EXPECT_BYTE TABLE + $22, $00

        CHECK $14               ; indirect indexed merges Y by OR; a pointer at $FF ends at $0100
        lda #<TABLE
        sta PTR
        lda #>TABLE
        sta PTR+1
        ldy #$20
        sec
        lda (PTR),y             ; $10F0 (6502: $1110)
        EXPECT_FLAGS 0, 0
        EXPECT_A $F0
        cmp (PTR),y
        EXPECT_FLAGS 1, 0
        ldy #$23
        lda #$55
        sta (PTR),y             ; $10F3 (6502: $1113)
        EXPECT_BYTE TABLE + 3, $55
        EXPECT_BYTE TABLE + $23, $00
        lda #<TABLE
        sta $FF
        lda #>TABLE
        sta $0100               ; the high byte (6502: from $0000, which holds $4C)
        ldy #$20
        lda ($FF),y
        EXPECT_A $F0

        CHECK $15               ; $4000-$7FFF reads 0 and drops writes; $2000-$3FFF is RAM again
        lda #$77
        sta $1A5A
        sta $5A5A
        EXPECT_BYTE $1A5A, $77
        sec
        ldy $4000
        EXPECT_FLAGS 1, 0
        EXPECT_Y $00
        lda $7FFF
        EXPECT_A $00
        lda #$33
        sta $3234               ; the same byte as $1234
        EXPECT_BYTE $1234, $33

        CHECK $16               ; a read of the keyboard port takes the key and leaves NO_KEY
:       lda PORT
        cmp #NO_KEY
        beq :-
        EXPECT_A CH_A
        sec
        lda $C123
        EXPECT_FLAGS 0, 0
        EXPECT_A NO_KEY

        CHECK $17               ; ADC and SBC at the port (both reads find NO_KEY); INC in the empty region
        lda #$80
        clc
        adc PORT                ; $80 + $80: A = $00, Z = 0, C = 1
        EXPECT_FLAGS 0, 1
        EXPECT_A $00
        clc
        sbc $FFFF               ; $00 - $80: A = $80, C = 1
        EXPECT_FLAGS 0, 1
        EXPECT_A $80
        sec
        inc $4000               ; reads 0, the write is dropped, reads 0 again
        EXPECT_FLAGS 1, 0

        ; Every store form reaches the display at any port address: the screen shows "TAVI3".
        lda #'T'
        sta PORT
        ldx #'A'
        stx $C123
        ldy #'V'
        sty $FFFF
        lda #'I'
        ldx #$55
        sta PORT,x
        lda #'3'
        ldy #$AA
        sta PORT,y
        lda #$00
        sta PTR
        lda #$80
        sta PTR+1
        ldy #$01
        lda #NEWLINE
        sta (PTR),y

; ---- Arithmetic, compares, increments and decrements --------------------------------------

        CHECK $20               ; ADC: C from the 9-bit sum, Z only when the whole sum is 0
        lda #$FF
        clc
        adc #$01
        EXPECT_FLAGS 0, 1       ; (6502: Z = 1)
        EXPECT_A $00
        lda #0
        clc
        adc #0
        EXPECT_FLAGS 1, 0
        lda #0
        sec
        adc #0
        EXPECT_FLAGS 0, 0
        EXPECT_A $01
        lda #$FF
        sec
        adc #$FF
        EXPECT_FLAGS 0, 1
        EXPECT_A $FF

        CHECK $21               ; ADC zero page and absolute
        lda #$20
        sta VAL
        sta $1240
        lda #$10
        sec
        adc VAL
        EXPECT_FLAGS 0, 0
        EXPECT_A $31
        lda #$E0
        clc
        adc $1240
        EXPECT_FLAGS 0, 1
        EXPECT_A $00

        CHECK $22               ; SBC subtracts C as the borrow; C = 1 on a negative difference
        lda #5
        clc
        sbc #3
        EXPECT_FLAGS 0, 0       ; (6502: A = 1, C = 1)
        EXPECT_A $02
        lda #5
        sec
        sbc #4
        EXPECT_FLAGS 1, 0
        lda #3
        clc
        sbc #5
        EXPECT_FLAGS 0, 1
        EXPECT_A $FE
        lda #0
        sec
        sbc #$FF                ; -256: A = $00 but Z = 0
        EXPECT_FLAGS 0, 1
        EXPECT_A $00

        CHECK $23               ; SBC zero page and absolute
        lda #5
        sta VAL
        sta $1241
        clc
        sbc VAL
        EXPECT_FLAGS 1, 0
        lda #3
        clc
        sbc $1241
        EXPECT_FLAGS 0, 1
        EXPECT_A $FE

        CHECK $24               ; AND clears C
        lda #$F0
        sec
        and #$0F
        EXPECT_FLAGS 1, 0
        lda #$F3
        sec
        and #$3F
        EXPECT_FLAGS 0, 0
        EXPECT_A $33

        CHECK $25               ; CMP: Z when equal, C when A is below the operand (6502: C when not below)
        lda #$41
        sta VAL+3
        sta $1242
        cmp #$41
        EXPECT_FLAGS 1, 0
        cmp #$42
        EXPECT_FLAGS 0, 1
        cmp #$40
        EXPECT_FLAGS 0, 0
        EXPECT_A $41
        lda #$40
        cmp VAL+3
        EXPECT_FLAGS 0, 1
        lda #$41
        cmp $1242
        EXPECT_FLAGS 1, 0

        CHECK $26               ; CPX
        ldx #$41
        cpx #$41
        EXPECT_FLAGS 1, 0
        cpx VAL+3
        EXPECT_FLAGS 1, 0
        ldx #$40
        cpx $1242
        EXPECT_FLAGS 0, 1
        ldx #$42
        cpx #$41
        EXPECT_FLAGS 0, 0

        CHECK $27               ; CPY
        ldy #$41
        cpy #$41
        EXPECT_FLAGS 1, 0
        cpy VAL+3
        EXPECT_FLAGS 1, 0
        ldy #$40
        cpy $1242
        EXPECT_FLAGS 0, 1
        ldy #$42
        cpy #$41
        EXPECT_FLAGS 0, 0

        CHECK $28               ; INC: Z from the byte read back, C cleared
        lda #$FF
        sta VAL
        sec
        inc VAL
        EXPECT_FLAGS 1, 0
        EXPECT_BYTE VAL, $00
        lda #$7F
        sta $1243
        sec
        inc $1243
        EXPECT_FLAGS 0, 0
        EXPECT_BYTE $1243, $80

        CHECK $29               ; INX wraps with Z = 1, C = 0; INY wraps with Z = 0, C = 1
        ldx #$FF
        sec
        inx
        EXPECT_FLAGS 1, 0
        EXPECT_X $00
        ldy #$FF
        iny
        EXPECT_FLAGS 0, 1       ; (6502: Z = 1, C kept)
        EXPECT_Y $00
        ldy #0
        sec
        iny
        EXPECT_FLAGS 0, 0
        EXPECT_Y $01

        CHECK $2A               ; DEX and DEY set C when they wrap to $FF
        ldx #1
        sec
        dex
        EXPECT_FLAGS 1, 0
        ldx #0
        dex
        EXPECT_FLAGS 0, 1       ; (6502: C kept)
        EXPECT_X $FF
        ldy #1
        sec
        dey
        EXPECT_FLAGS 1, 0
        ldy #0
        dey
        EXPECT_FLAGS 0, 1
        EXPECT_Y $FF

; ---- Transfers, no-ops and the stack in page zero ------------------------------------------

        CHECK $30               ; transfers change no flag (6502: N and Z from the value)
        lda #0
        cmp #1                  ; Z = 0, C = 1 with A = 0
        tax
        EXPECT_FLAGS 0, 1
        tay
        EXPECT_FLAGS 0, 1
        EXPECT_X $00
        EXPECT_Y $00
        ldx #$5A
        lda #$80
        cmp #$81
        txa
        EXPECT_FLAGS 0, 1
        EXPECT_A $5A
        ldy #$00
        lda #$80
        cmp #$81
        tya
        EXPECT_FLAGS 0, 1
        EXPECT_A $00
        lda #$80
        cmp #$81
        tsx                     ; SP = $0F00: X = $00
        EXPECT_FLAGS 0, 1
        EXPECT_X $00

        CHECK $31               ; an opcode the machine does not carry out takes one byte
        ldx #0
        lda #$5A
        .byte $09, $E8          ; ORA #$E8 on a 6502; here a no-op, then INX
        .byte $02, $E8          ; no entry at all: one byte too, then INX
        EXPECT_A $5A
        EXPECT_X $02

        CHECK $32               ; TXS moves the stack into page zero (6502: page 1); JSR pushes there
        ldx #$DF
        lda #0                  ; Z = 1, C = 0
        txs
        EXPECT_FLAGS 1, 0
        tsx
        EXPECT_X $DF
        jsr look_in_page_zero
after_page_zero:
        tsx
        EXPECT_X $DF
        jmp pass
look_in_page_zero:
        tsx
        EXPECT_X $DD
        EXPECT_BYTE $DF, <after_page_zero
        EXPECT_BYTE $DE, >after_page_zero
        rts
