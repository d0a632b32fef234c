; A tour of the machine for tavi3-dis and tavi3-trace (their golden outputs in tests/golden/):
; every addressing mode the machine carries out, the OR merge and the missing wrap, a no-op whose
; operand byte runs as an opcode, an empty opcode, both sides of the port and the empty region.
; Trace it with two keys:  build/tavi3-trace build/programs/tour.bin --keys ab
        .include "tavi3.inc"

; Zero page is where the image starts: variables go above the end of the code.
ptr     = $E0               ; pointer for (zp),Y
count   = $E2               ; still $FF, as the image's fill left it

start:  ldx #$20            ; immediate
        ldy #$05
        lda #$41
        sta $F0,x           ; zp,X: $F0 + $20 = $0110, no wrap (6502: $0010)
        lda $F0,x
        ldx $F0,y           ; zp,Y: $00F5
        ldx #$20
        sta $1234,x         ; abs,X: $34 OR $20 = $34, so $1234 (6502: $1254); or-ok
        lda $1230,y         ; abs,Y: $30 OR $05 = $35, so $1235; or-ok
        lda #$00
        sta ptr
        lda #$12
        sta ptr+1           ; ptr = $1200
        lda #$41
        sta (ptr),y         ; (zp),Y: pointer bytes first, then $1200 OR $05 = $1205
        cmp (ptr),y         ; equal: Z = 1, C = 0
        beq equal           ; taken
        HALT                ; (not reached)
equal:  clc
        adc count           ; zp: reads twice (once for A, once for the flags); C = 1
        sec
        sbc $1234           ; abs: reads twice; $40 - $41 - 1 < 0, so C = 1 (a borrow)
        bcs borrowed        ; taken
        HALT
borrowed:
        inc count           ; zp: read, write, read
        inc PORT            ; the port: takes a key, shows key + 1, reads the port again
        lda $4000           ; the empty region reads $00
        jsr sub
        .byte $09, $EA      ; ORA #$EA is a no-op here: one byte, then $EA runs as NOP
        .byte $02           ; an empty opcode: one byte, nothing happens
        ldx #$FF
        txs                 ; the stack moves to page zero: SP = $00FF
        php
        plp
        lda PORT            ; takes the second key
        sta PORT
        HALT                ; End $xxxx names this byte

sub:    tsx                 ; X = low byte of SP
        cpx #$FE
        bne done            ; not taken
        tax
        tay
        txa
        tya
        inx
        iny
        dex
        dey
        and #$0F
        cpy count
        cpx a:count         ; absolute
        cpy #$00
        ldy $1234,x         ; or-ok: the OR merge on purpose
        ldx $1230,y         ; or-ok
        lda $1234
        jmp done
done:   rts
