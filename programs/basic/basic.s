; TAVI-3 BASIC: a small integer BASIC that lives in the program image.
;
; How it works, in one screen:
;   - A typed line is read into RAW ($0E00, one page, so RAW,Y is a plain index) and echoed.
;   - It is then "crunched" into a line record at CRB+1 ($0F01): keywords become one-byte tokens
;     ($80 up), numbers become TK_NUM and their 16-bit value, spaces go (except in strings and
;     after REM). So the run loop never parses a keyword or a decimal number.
;   - A record is: line number high, line number low, record length, body, EOL. Program lines
;     are kept in order from PROG ($1000); two $FF bytes (line "65535") end the program.
;   - A line number 1-32767 stores the record; anything else runs at once from CRB.
;   - While running, CUR is the current record and (TXTP),Y with TXTP = 0 walks its text: the
;     high byte of the position is in TXTH and its low byte in Y. (zp),Y merges Y into the
;     pointer by OR, so a pointer whose low byte is 0 is the only one that acts like a sum.
;   - Variables A-Z are 16-bit: low bytes at VARL+1..VARL+26, high bytes at VARH+1..VARH+26.
;     Both bases end in five zero bits, so VARL,X (a sum) and VARL,Y (an OR) reach the same byte.
;
; Machine rules this code leans on (a 6502 habit breaks each of them):
;   - every load clears C, so a 16-bit add keeps its high byte in X (TXA changes no flag);
;   - after CMP, C = 1 means "below": BCS is "lower", BCC is "same or higher";
;   - SBC subtracts C as the borrow in, so a load right before it is all the set-up it needs;
;   - no PHA, no shifts, no ORA/EOR, no DEC: doubling is ADC of a value to itself;
;   - the stack only moves by JSR/RTS/PHP/PLP, and TXS would drag it into page zero, so errors
;     unwind it with PLP until TSX reads 0 again (SP back at $0F00).
        .include "tavi3.inc"

; ---- Memory ------------------------------------------------------------------------------------
RAW         = $0E00     ; the typed line, up to MAXLEN keys and the Enter
MAXLEN      = 120       ; longest typed line; its record still fits in $0F01-$0FFF
F_VAR       = $0E80     ; FOR stack, one field per table, FOR_DEPTH entries each; the bases
F_LIML      = $0E88     ; end in three zero bits so that an OR with the slot is a sum
F_LIMH      = $0E90
F_STPL      = $0E98
F_STPH      = $0EA0
F_LINL      = $0EA8     ; where the loop goes on: the record after the FOR
F_LINH      = $0EB0
GS_L        = $0EB8     ; GOSUB stack: the record after the GOSUB
GS_H        = $0EC0
FOR_DEPTH   = 8
GOSUB_DEPTH = 8
                        ; the machine stack grows down from $0F00 to at most $0EC8
CRB         = $0F00     ; crunched line record at CRB+1 (CRB itself is the stack's first byte)
PROG        = $1000     ; program lines
PROG_TOP    = $2000     ; end of RAM

; ---- Codes -------------------------------------------------------------------------------------
EOL         = NEWLINE   ; ends a typed line and every record
TK_NUM      = $41       ; followed by a 16-bit value, low byte first
CH_Z        = $1A
CH_STAR     = $2A
CH_PLUS     = $2B
CH_COMMA    = $2C
CH_MINUS    = $2D
CH_SLASH    = $2F
CH_LT       = $3C
CH_EQ       = $3D
CH_GT       = $3E

TK_PRINT    = $80       ; the tokens, in the order of KEYWORDS and the dispatch tables
TK_LET      = $81
TK_INPUT    = $82
TK_IF       = $83
TK_GOTO     = $84
TK_GOSUB    = $85
TK_RETURN   = $86
TK_FOR      = $87
TK_NEXT     = $88
TK_REM      = $89
TK_END      = $8A
TK_RUN      = $8B
TK_LIST     = $8C
TK_NEW      = $8D
TK_BYE      = $8E
TK_THEN     = $8F
TK_TO       = $90
TK_STEP     = $91

; ---- Zero page (inside the image: it starts with our own first bytes) ----------------------
TXTP        = $04       ; always 0: the low byte of the text pointer
TXTH        = $05       ; page of the text position; Y is its low byte
ACCL        = $06       ; the value just computed
ACCH        = $07
CURL        = $08       ; the current line record; page $0F means a direct line
CURH        = $09
CLEN        = $0A       ; its length
LNUML       = $0B       ; a line number being looked for or stored
LNUMH       = $0C
FLL         = $0D       ; findline's answer
FLH         = $0E
PENDL       = $0F       ; the program's terminator
PENDH       = $10
SRCL        = $11       ; block moves
SRCH        = $12
DSTL        = $13
DSTH        = $14
SENDL       = $15
SENDH       = $16
LASTCH      = $17       ; last code sent to the display
T0L         = $18
T0H         = $19
DIG         = $1A
RELL        = $1B       ; left side of a comparison
RELH        = $1C
RELOP       = $1D       ; 1 "<", 2 "=", 4 ">", summed for <=, >=, <>
SUML        = $1E       ; left side of + or -
SUMH        = $1F
SUMOP       = $20
TRML        = $21       ; left side of * or /
TRMH        = $22
TRMOP       = $23
NEGF        = $24       ; unary minus count (odd: negate)
MCL         = $25       ; multiplicand
MCH         = $26
MPL         = $27       ; multiplier
MPH         = $28
CNT         = $29       ; bit counter, counts up to 0
SIGN        = $2A
RL          = $2B       ; remainder
RH          = $2C
DVL         = $2D       ; divisor
DVH         = $2E
GSP         = $2F       ; GOSUB entries in use
FSP         = $30       ; FOR entries in use
FVAR        = $31
FLIML       = $32
FLIMH       = $33
FSTL        = $34
FSTH        = $35
FSLOT       = $36
OUTI        = $37       ; crunch output offset in page $0F
KWY         = $38
KWT         = $39
LVAR        = $3A
PRF         = $3B       ; a digit has been printed
PWL         = $3C
PWH         = $3D
PUX         = $3E
NEWLEN      = $3F
VARL        = $40       ; $41-$5A: variables A-Z, low bytes
OLDLEN      = $5B
LPL         = $5C       ; LIST position
LPH         = $5D
LLEN        = $5E
INPF        = $5F       ; INPUT printed its own prompt
VARH        = $60       ; $61-$7A: variables A-Z, high bytes
INY0        = $7B       ; INPUT statement position, to ask again
INH0        = $7C
CNTK        = $7D
ERRX        = $7E
SAVY        = $7F

; Moves the text position one byte on. INY sets C only when it wraps (and never sets Z).
.macro ADVANCE
        .local done
        iny
        bcc done
        inc TXTH
done:
.endmacro

; A table string: the last character has bit 7 set.
.macro TEXT str
        .repeat .strlen(str) - 1, i
        .byte .strat(str, i)
        .endrepeat
        .byte .strat(str, .strlen(str) - 1) | $80
.endmacro

        .org $0000
        jmp cold
HALT:   .byte $00               ; BYE jumps here: the machine stops with "End $0003"
        .res $80 - *, 0         ; zero-page variables (TXTP must start as 0)

; Statement dispatch by token: LDA DISP_LO-$80,X is a plain sum in zero page.
DISP_LO:
        .lobytes st_print, st_let, st_input, st_if, st_goto, st_gosub, st_return, st_for
        .lobytes st_next, next_line, ready, st_run, st_list, st_new, HALT, syntax, syntax
        .lobytes syntax

; Output. LASTCH lets a prompt or a message start on a fresh line.
crlf_if:
        lda LASTCH
        cmp #EOL
        beq putc_done
newline:
        lda #EOL
putc:   sta PORT
        sta LASTCH
putc_done:
        rts
        .assert * <= $A0, error, "dispatch tables overlap"
        .res $A0 - *, 0
DISP_HI:
        .hibytes st_print, st_let, st_input, st_if, st_goto, st_gosub, st_return, st_for
        .hibytes st_next, next_line, ready, st_run, st_list, st_new, HALT, syntax, syntax
        .hibytes syntax

; ACC = ACC * 2; C = the bit shifted out.
dbl_acc:
        ldx ACCH
        lda ACCL
        adc ACCL                ; C is 0 after the load
        sta ACCL
        txa
        adc ACCH
        sta ACCH
        rts

; ACC = -ACC.
neg_acc:
        ldx #0                  ; also clears C
        txa
        sbc ACCL
        sta ACCL
        txa
        sbc ACCH
        sta ACCH
        rts

; The 16-bit pointer at zero-page X moves up by A.
padd:   sta T0L
        lda $00,x
        adc T0L
        sta $00,x
        bcc padd_done
        lda $01,x
        adc #1
        sta $01,x
padd_done:
        rts

; The 16-bit pointer at zero-page X moves down by one.
pdec:   lda $00,x
        sbc #1
        sta $00,x
        bcc pdec_done           ; no borrow
        lda $01,x
        sbc #1
        sta $01,x
pdec_done:
        rts
        .assert * <= $100, error, "page zero code too long"
        .res $100 - *, 0

; ---- Page 1: tables read with LDA PAGE1,X, X being the offset in the page --------------------
PAGE1:
KEYWORDS:
        TEXT "PRINT"
        TEXT "LET"
        TEXT "INPUT"
        TEXT "IF"
        TEXT "GOTO"
        TEXT "GOSUB"
        TEXT "RETURN"
        TEXT "FOR"
        TEXT "NEXT"
        TEXT "REM"
        TEXT "END"
        TEXT "RUN"
        TEXT "LIST"
        TEXT "NEW"
        TEXT "BYE"
        TEXT "THEN"
        TEXT "TO"
        TEXT "STEP"
        .byte 0
M_SYNTAX:   TEXT "SYNTAX ERROR"
M_LINE:     TEXT "NO SUCH LINE"
M_DIV0:     TEXT "DIVISION BY ZERO"
M_RETURN:   TEXT "RETURN WITHOUT GOSUB"
M_NEXT:     TEXT "NEXT WITHOUT FOR"
M_GOSUB:    TEXT "TOO MANY GOSUBS"
M_FOR:      TEXT "TOO MANY FORS"
M_FULL:     TEXT "MEMORY FULL"
M_IN:       TEXT " IN "
M_ASK:      TEXT "? "
M_BANNER:   TEXT "TAVI-3 BASIC"
M_FREE:     TEXT " BYTES FREE"
POWERS:     .word 10000, 1000, 100, 10
POWERS_END:
        .assert * <= $200, error, "page 1 tables too long"

; ---- Start-up and the command loop -----------------------------------------------------------
cold:   lda #EOL
        sta LASTCH
        jsr do_new
        ldx #<M_BANNER
        jsr prmsg
        jsr newline
        jsr freebytes
        jsr prunum
        ldx #<M_FREE
        jsr prmsg
        jsr newline

; Back to the prompt, from anywhere: drop whatever the stack holds first.
ready:  tsx
        cpx #0
        beq ready_top
        plp
        jmp ready
ready_top:
        lda #>CRB               ; no program line is running
        sta CURH
        lda #<(CRB + 1)
        sta CURL
        jsr crlf_if
        lda #CH_GT
        jsr putc
        jsr getline
        ldy #0
        jsr skipsp
        lda #0
        sta LNUML
        sta LNUMH
        lda RAW,y
        cmp #CH_0
        bcs rd_crunch           ; below "0"
        cmp #CH_0 + 10
        bcc rd_crunch           ; above "9"
        jsr decnum
        lda ACCH
        cmp #$80
        bcs rd_low
        jmp syntax              ; 32768 and up
rd_low: sta LNUMH
        lda ACCL
        sta LNUML
        bne rd_crunch
        lda LNUMH
        bne rd_crunch
        jmp syntax              ; line 0
rd_crunch:
        jsr crunch
        lda LNUMH
        bne rd_store
        lda LNUML
        bne rd_store
        lda CRB + 3             ; a direct line runs from the buffer
        sta CLEN
        lda #>CRB
        sta TXTH
        ldy #<(CRB + 4)
        jmp exec_stmt
rd_store:
        jmp store_line

; Reads a line into RAW, echoing each key; keys past MAXLEN are dropped. RAW ends with EOL.
getline:
        ldy #0
gl_key: lda PORT
        cmp #NO_KEY
        beq gl_key
        cmp #EOL
        beq gl_end
        cpy #MAXLEN
        bcc gl_key              ; full: Y >= MAXLEN
        sta RAW,y
        jsr putc
        iny
        jmp gl_key
gl_end: sta RAW,y
        jmp putc

skipsp: lda RAW,y
        cmp #CH_SPACE
        bne skipsp_done
        iny
        jmp skipsp
skipsp_done:
        rts

; ACC = the decimal number at RAW,Y (taken modulo 65536); Y moves past its digits.
decnum: lda #0
        sta ACCL
        sta ACCH
dn_digit:
        lda RAW,y
        cmp #CH_0
        bcs dn_done
        cmp #CH_0 + 10
        bcc dn_done
        and #$0F
        sta DIG
        lda ACCL                ; ACC * 10 = (ACC * 4 + ACC) * 2
        sta T0L
        lda ACCH
        sta T0H
        jsr dbl_acc
        jsr dbl_acc
        ldx ACCH
        lda ACCL
        adc T0L
        sta ACCL
        txa
        adc T0H
        sta ACCH
        jsr dbl_acc
        ldx ACCH
        lda ACCL
        adc DIG
        sta ACCL
        txa
        adc #0
        sta ACCH
        iny
        jmp dn_digit
dn_done:
        rts

; ---- Crunching: RAW from Y into the record at CRB+1 ------------------------------------------
crunch: lda #<(CRB + 4)
        sta OUTI
cr_next:
        lda RAW,y
        cmp #EOL
        beq cr_end
        iny
        cmp #CH_SPACE
        beq cr_next
        cmp #CH_QUOTE
        beq cr_string
        cmp #CH_0
        bcs cr_other            ; below "0"
        cmp #CH_0 + 10
        bcc cr_other            ; above "9"
        dey
        jsr decnum
        lda #TK_NUM
        jsr emit
        lda ACCL
        jsr emit
        lda ACCH
        jsr emit
        jmp cr_next
cr_other:
        cmp #CH_Z + 1
        bcs cr_word             ; a letter
cr_emit:
        jsr emit
        jmp cr_next
cr_word:
        dey
        jsr kwmatch
        bcs cr_letter
        jsr emit
        cmp #TK_REM
        bne cr_next
cr_rem: jsr skipsp              ; the remark is kept as typed
cr_rest:
        lda RAW,y
        cmp #EOL
        beq cr_end
        jsr emit
        iny
        jmp cr_rest
cr_letter:
        lda RAW,y
        iny
        jmp cr_emit
cr_string:
        jsr emit
cr_quoted:
        lda RAW,y
        cmp #EOL
        beq cr_end              ; a string left open ends with the line
        iny
        jsr emit
        cmp #CH_QUOTE
        bne cr_quoted
        jmp cr_next
cr_end: jsr emit
        ldx OUTI
        dex
        stx CRB + 3             ; record length
        lda LNUMH
        sta CRB + 1
        lda LNUML
        sta CRB + 2
        rts

emit:   ldx OUTI
        sta CRB,x
        inc OUTI
        rts

; Keyword at RAW,Y? C = 0: A = its token and Y is past it. C = 1: none, Y unchanged.
kwmatch:
        sty KWY
        ldx #<KEYWORDS
        lda #TK_PRINT
        sta KWT
km_word:
        ldy KWY
        lda PAGE1,x
        beq km_none
km_char:
        lda PAGE1,x
        and #$7F
        cmp RAW,y
        bne km_skip
        iny
        lda PAGE1,x
        inx
        cmp #$80
        bcs km_char             ; below $80: not the last letter
        lda KWT
        clc
        rts
km_skip:
        lda PAGE1,x
        inx
        cmp #$80
        bcs km_skip
        inc KWT
        jmp km_word
km_none:
        ldy KWY
        sec
        rts

; ---- Storing a line ----------------------------------------------------------------------------
store_line:
        jsr findline
        bne sl_new
        ADVANCE                 ; findline stopped on the low byte; the length follows
        lda (TXTP),y
        jmp sl_old
sl_new: lda #0
sl_old: sta OLDLEN
        lda CRB + 3
        sta NEWLEN
        lda CRB + 4
        cmp #EOL
        beq sl_delete           ; a number alone
        jsr freebytes           ; room if free + old length >= new length
        ldx ACCH
        lda ACCL
        adc OLDLEN
        sta ACCL
        txa
        adc #0
        bne sl_delete
        lda ACCL
        cmp NEWLEN
        bcc sl_delete
        ldx #<M_FULL
        jmp error
sl_delete:
        lda OLDLEN
        beq sl_insert
        lda FLL                 ; [FL + old, PEND + 2) moves down to FL
        sta SRCL
        sta DSTL
        lda FLH
        sta SRCH
        sta DSTH
        ldx #SRCL
        lda OLDLEN
        jsr padd
        jsr pend_end
        jsr copy_up
        ldx #PENDL              ; PEND -= old length
        lda PENDL
        sbc OLDLEN
        sta PENDL
        bcc sl_insert
        lda PENDH
        sbc #1
        sta PENDH
sl_insert:
        lda CRB + 4
        cmp #EOL
        beq sl_done
        jsr pend_end            ; [FL, PEND + 2) moves up by the new length, from the top
        lda SENDL
        sta SRCL
        sta DSTL
        lda SENDH
        sta SRCH
        sta DSTH
        ldx #DSTL
        lda NEWLEN
        jsr padd
        lda FLL
        sta SENDL
        lda FLH
        sta SENDH
        jsr copy_down
        lda #<(CRB + 1)         ; then the record goes into the gap
        sta SRCL
        adc NEWLEN
        sta SENDL
        lda #>CRB
        sta SRCH
        sta SENDH
        lda FLL
        sta DSTL
        lda FLH
        sta DSTH
        jsr copy_up
        ldx #PENDL
        lda NEWLEN
        jsr padd
sl_done:
        lda #0                  ; the stacks point into the old program
        sta GSP
        sta FSP
        jmp ready

; SEND = PEND + 2, just past the terminator.
pend_end:
        ldx PENDH
        lda PENDL
        adc #2
        sta SENDL
        txa
        adc #0
        sta SENDH
        rts

; Copies [SRC, SEND) to DST, upwards. (SRC),Y with Y = 0 is the plain pointer.
copy_up:
        ldy #0
cu_loop:
        lda SRCL
        cmp SENDL
        bne cu_move
        lda SRCH
        cmp SENDH
        beq cu_done
cu_move:
        lda (SRCL),y
        sta (DSTL),y
        inc SRCL
        bne cu_dst
        inc SRCH
cu_dst: inc DSTL
        bne cu_loop
        inc DSTH
        jmp cu_loop
cu_done:
        rts

; Copies the bytes below SRC down to SEND to the bytes below DST, from the top down.
copy_down:
        ldy #0
cd_loop:
        lda SRCL
        cmp SENDL
        bne cd_move
        lda SRCH
        cmp SENDH
        beq cu_done
cd_move:
        ldx #SRCL
        jsr pdec
        ldx #DSTL
        jsr pdec
        lda (SRCL),y
        sta (DSTL),y
        jmp cd_loop

; ACC = bytes free for program lines.
freebytes:
        ldx #>(PROG_TOP - 2)
        lda #<(PROG_TOP - 2)
        sbc PENDL
        sta ACCL
        txa
        sbc PENDH
        sta ACCH
        rts

; FL = the first line whose number is LNUM or more (the terminator if none). Z = 1: equal;
; then the text position is on that line's low byte.
findline:
        lda #<PROG
        sta FLL
        lda #>PROG
        sta FLH
fl_line:
        lda FLH
        sta TXTH
        ldy FLL
        lda (TXTP),y
        cmp LNUMH
        bcs fl_skip_hi          ; high byte below
        bne fl_done             ; above
        ADVANCE
        lda (TXTP),y
        cmp LNUML
        bcs fl_skip_lo
fl_done:
        rts
fl_skip_hi:
        ADVANCE
fl_skip_lo:
        ADVANCE
        lda (TXTP),y
        sta T0L
        lda FLL
        adc T0L
        sta FLL
        bcc fl_line
        inc FLH
        jmp fl_line

; ---- The run loop ------------------------------------------------------------------------------
run_line:
        lda CURH
        cmp #>CRB
        beq rl_ready            ; a direct line has no next line
        sta TXTH
        ldy CURL
        lda (TXTP),y
        cmp #$FF
        beq rl_ready            ; ran off the end of the program
        ADVANCE
        ADVANCE
        lda (TXTP),y
        sta CLEN
        ADVANCE
exec_stmt:
        lda (TXTP),y
        cmp #$80
        bcc ex_token            ; $80 and up
        cmp #CH_Z + 1
        bcs st_let              ; a letter: LET left out
        cmp #EOL
        beq next_line
        jmp syntax
rl_ready:
        jmp ready
ex_token:
        ADVANCE
        tax
        lda DISP_LO - $80,x
        sta ex_jump + 1
        lda DISP_HI - $80,x
        sta ex_jump + 2
ex_jump:
        jmp $0000               ; the handler's address is written here

stmt_end:
        lda (TXTP),y
        cmp #EOL
        beq next_line
        jmp syntax
next_line:
        lda CURL
        adc CLEN                ; C is 0 after the load
        sta CURL
        bcc run_line
        inc CURH
        jmp run_line

; Text helpers. need: the byte in A must come next. getvar: A = a variable letter.
need:   cmp (TXTP),y
        bne need_bad
        ADVANCE
        rts
need_bad:
        jmp syntax
need_eol:
        lda (TXTP),y
        cmp #EOL
        bne need_bad
        rts
getvar: lda (TXTP),y
        cmp #CH_Z + 1
        bcs gv_ok
        jmp syntax
gv_ok:  ADVANCE
        rts

; ---- Statements --------------------------------------------------------------------------------
st_let: jsr getvar
        sta LVAR
        lda #CH_EQ
        jsr need
        jsr expr
        ldx LVAR
        lda ACCL
        sta VARL,x
        lda ACCH
        sta VARH,x
        jmp stmt_end

st_print:
pr_item:
        lda (TXTP),y
        cmp #EOL
        beq pr_newline
        cmp #CH_QUOTE
        bne pr_value
        ADVANCE
        jsr prstr
        jmp pr_sep
pr_value:
        jsr expr
        jsr prnum
pr_sep: lda (TXTP),y
        cmp #CH_COMMA
        bne pr_end
        ADVANCE
        lda (TXTP),y
        cmp #EOL
        bne pr_item
        jmp next_line           ; a trailing comma keeps the line open
pr_end: cmp #EOL
        beq pr_newline
        jmp syntax
pr_newline:
        jsr newline
        jmp next_line

; Prints a string up to its closing quote (or the end of the line).
prstr:  lda (TXTP),y
        cmp #EOL
        beq ps_done
        ADVANCE
        cmp #CH_QUOTE
        beq ps_done
        jsr putc
        jmp prstr
ps_done:
        rts

st_if:  jsr expr
        lda #TK_THEN
        jsr need
        lda ACCL
        bne if_true
        lda ACCH
        bne if_true
        jmp next_line
if_true:
        lda (TXTP),y
        cmp #TK_NUM
        beq st_goto
        jmp exec_stmt

st_goto:
        jsr expr
        jsr need_eol
        jsr goto_acc
go_line:
        lda FLL
        sta CURL
        lda FLH
        sta CURH
        jmp run_line

; FL = the line numbered ACC, or NO SUCH LINE.
goto_acc:
        lda ACCH
        cmp #$80
        bcc nosuch              ; negative
        sta LNUMH
        lda ACCL
        sta LNUML
        jsr findline
        bne nosuch
        rts
nosuch: ldx #<M_LINE
        jmp error

st_gosub:
        jsr expr
        jsr need_eol
        jsr goto_acc
        ldx GSP
        cpx #GOSUB_DEPTH
        bcs gs_room
        ldx #<M_GOSUB
        jmp error
gs_room:
        ldy CURH
        lda CURL
        adc CLEN
        sta GS_L,x
        tya
        adc #0
        sta GS_H,x
        inc GSP
        jmp go_line

st_return:
        jsr need_eol
        ldx GSP
        bne rt_pop
        ldx #<M_RETURN
        jmp error
rt_pop: dex
        stx GSP
        lda GS_L,x
        sta CURL
        lda GS_H,x
        sta CURH
        jmp run_line

st_for: jsr getvar
        sta FVAR
        lda #CH_EQ
        jsr need
        jsr expr
        ldx FVAR
        lda ACCL
        sta VARL,x
        lda ACCH
        sta VARH,x
        lda #TK_TO
        jsr need
        jsr expr
        lda ACCL
        sta FLIML
        lda ACCH
        sta FLIMH
        lda #1
        sta FSTL
        lda #0
        sta FSTH
        lda (TXTP),y
        cmp #TK_STEP
        bne fo_push
        ADVANCE
        jsr expr
        lda ACCL
        sta FSTL
        lda ACCH
        sta FSTH
fo_push:
        jsr need_eol
        ldx #0                  ; a loop on the same variable is replaced, with those inside it
fo_find:
        cpx FSP
        beq fo_new
        lda F_VAR,x
        cmp FVAR
        beq fo_put
        inx
        jmp fo_find
fo_new: cpx #FOR_DEPTH
        bcs fo_put
        ldx #<M_FOR
        jmp error
fo_put: lda FVAR
        sta F_VAR,x
        lda FLIML
        sta F_LIML,x
        lda FLIMH
        sta F_LIMH,x
        lda FSTL
        sta F_STPL,x
        lda FSTH
        sta F_STPH,x
        ldy CURH
        lda CURL
        adc CLEN
        sta F_LINL,x
        tya
        adc #0
        sta F_LINH,x
        inx
        stx FSP
        jmp next_line

st_next:
        ldx FSP
        beq nx_none
        lda (TXTP),y
        cmp #EOL
        beq nx_top
        jsr getvar
        sta FVAR
        jsr need_eol
        ldx FSP
nx_find:
        dex
        lda F_VAR,x
        cmp FVAR
        beq nx_found
        cpx #0
        bne nx_find
nx_none:
        ldx #<M_NEXT
        jmp error
nx_top: dex
nx_found:
        stx FSLOT
        inx
        stx FSP                 ; loops inside this one are over
        ldx FSLOT
        lda F_STPL,x
        sta FSTL
        lda F_STPH,x
        sta FSTH
        lda F_LIML,x
        sta ACCL
        lda F_LIMH,x
        sta ACCH
        ldy F_VAR,x
        ldx VARH,y
        lda VARL,y              ; VARL OR Y = VARL + Y (VARL ends in five zero bits)
        adc FSTL
        sta VARL,y
        sta RELL
        txa
        adc FSTH
        sta VARH,y
        sta RELH
        jsr scmp                ; variable against the limit
        ldx FSTH
        cpx #$80
        bcc nx_down
        cmp #4                  ; counting up: over when above the limit
        beq nx_done
        jmp nx_again
nx_down:
        cmp #1                  ; counting down: over when below it
        beq nx_done
nx_again:
        ldx FSLOT
        lda F_LINL,x
        sta CURL
        lda F_LINH,x
        sta CURH
        jmp run_line
nx_done:
        lda FSLOT
        sta FSP
        jmp next_line

st_input:
        sty INY0
        lda TXTH
        sta INH0
in_ask: lda INH0
        sta TXTH
        ldy INY0
        lda #0
        sta INPF
        lda (TXTP),y
        cmp #CH_QUOTE
        bne in_var
        ADVANCE
        jsr prstr
        inc INPF
        lda #CH_COMMA
        jsr need
in_var: jsr getvar
        sta LVAR
        jsr need_eol
        lda INPF
        bne in_prompt
        lda LVAR
        jsr putc
in_prompt:
        ldx #<M_ASK
        jsr prmsg
        jsr getline
        ldy #0
        sty NEGF
        jsr skipsp
        lda RAW,y
        cmp #CH_MINUS
        bne in_digits
        inc NEGF
        iny
in_digits:
        lda RAW,y
        cmp #CH_0
        bcs in_ask              ; not a number: ask again
        cmp #CH_0 + 10
        bcc in_ask
        jsr decnum
        jsr skipsp
        lda RAW,y
        cmp #EOL
        bne in_ask
        lda NEGF
        beq in_store
        jsr neg_acc
in_store:
        ldx LVAR
        lda ACCL
        sta VARL,x
        lda ACCH
        sta VARH,x
        jmp next_line

st_run: jsr clear_run
        lda #<PROG
        sta CURL
        lda #>PROG
        sta CURH
        jmp run_line

st_new: jsr do_new
        jmp ready

do_new: lda #<PROG
        sta PENDL
        lda #>PROG
        sta PENDH
        lda #$FF
        sta PROG
        sta PROG + 1
clear_run:
        lda #0
        sta GSP
        sta FSP
        ldx #CH_Z
cv_var: sta VARL,x
        sta VARH,x
        dex
        bne cv_var
        rts

st_list:
        lda #0
        sta LNUML
        sta LNUMH
        lda (TXTP),y
        cmp #EOL
        beq ls_find
        jsr expr
        jsr need_eol
        lda ACCL
        sta LNUML
        lda ACCH
        sta LNUMH
ls_find:
        jsr findline
        lda FLL
        sta LPL
        lda FLH
        sta LPH
ls_line:
        lda LPH
        sta TXTH
        ldy LPL
        lda (TXTP),y
        cmp #$FF
        bne ls_show
        jmp next_line
ls_show:
        sta ACCH
        ADVANCE
        lda (TXTP),y
        sta ACCL
        ADVANCE
        lda (TXTP),y
        sta LLEN
        ADVANCE
        jsr prunum
        lda #CH_SPACE
        jsr putc
ls_byte:
        lda (TXTP),y
        ADVANCE
        cmp #EOL
        beq ls_eol
        cmp #TK_NUM
        beq ls_num
        cmp #$80
        bcc ls_word
        jsr putc
        jmp ls_byte
ls_num: lda (TXTP),y
        sta ACCL
        ADVANCE
        lda (TXTP),y
        sta ACCH
        ADVANCE
        jsr prunum
        jmp ls_byte
ls_word:
        jsr prword
        jmp ls_byte
ls_eol: jsr newline
        lda LPL
        adc LLEN
        sta LPL
        bcc ls_line
        inc LPH
        jmp ls_line

; Prints the keyword of token A, with a space before it (unless one is there) and after it
; (unless the line ends).
prword: and #$7F
        sta CNTK
        lda LASTCH
        cmp #CH_SPACE
        beq pw_find
        lda #CH_SPACE
        jsr putc
pw_find:
        ldx #<KEYWORDS
pw_skip:
        lda CNTK
        beq pw_print
pw_pass:
        lda PAGE1,x
        inx
        cmp #$80
        bcs pw_pass
        lda CNTK
        sbc #1
        sta CNTK
        jmp pw_skip
pw_print:
        jsr prmsg
        lda (TXTP),y
        cmp #EOL
        beq pw_done
        lda #CH_SPACE
        jmp putc
pw_done:
        rts

; Prints the table string at page-1 offset X.
prmsg:  lda PAGE1,x
        and #$7F
        jsr putc
        lda PAGE1,x
        inx
        cmp #$80
        bcs prmsg
        rts

; ---- Errors ------------------------------------------------------------------------------------
syntax: ldx #<M_SYNTAX
error:  stx ERRX
        jsr crlf_if
        ldx ERRX
        jsr prmsg
        lda CURH
        cmp #>CRB
        beq er_done             ; a direct line has no number
        ldx #<M_IN
        jsr prmsg
        lda CURH
        sta TXTH
        ldy CURL
        lda (TXTP),y
        sta ACCH
        ADVANCE
        lda (TXTP),y
        sta ACCL
        jsr prunum
er_done:
        jsr newline
        jmp ready

; ---- Expressions: comparisons below + and -, below * and /, below unary minus --------------
expr:   jsr sum
ex_rel: lda (TXTP),y
        jsr relbit
        beq ex_done
        sta RELOP
        ADVANCE
        lda (TXTP),y
        jsr relbit
        beq ex_right
        cmp RELOP
        beq ex_bad              ; "<<", "==", ">>"
        clc
        adc RELOP
        sta RELOP
        ADVANCE
ex_right:
        lda ACCL
        sta RELL
        lda ACCH
        sta RELH
        jsr sum
        jsr scmp
        sta ex_and + 1          ; the outcome (1, 2 or 4) against the operator's mask
        lda RELOP
ex_and: and #0
        beq ex_set
        lda #1
ex_set: sta ACCL
        lda #0
        sta ACCH
        jmp ex_rel
ex_done:
        rts
ex_bad: jmp syntax

; A = the mask of comparison character A ("<" 1, "=" 2, ">" 4), or 0 with Z = 1.
relbit: clc
        sbc #CH_LT - 1
        bcs rb_none             ; below "<"
        beq rb_none
        cmp #4
        bcc rb_none             ; above ">"
        cmp #3
        bne rb_done
        lda #4
rb_done:
        rts
rb_none:
        lda #0
        rts

; Signed RELL/RELH against ACC: A = 1 below, 2 equal, 4 above.
scmp:   lda RELL
        cmp ACCL
        bne sc_differ
        lda RELH
        cmp ACCH
        bne sc_differ
        lda #2
        rts
sc_differ:
        lda ACCH                ; adding $80 to the high bytes turns signed into unsigned
        adc #$80
        sta T0L
        lda RELH
        adc #$80
        tax
        lda RELL
        sbc ACCL
        txa
        sbc T0L
        bcs sc_below
        lda #4
        rts
sc_below:
        lda #1
        rts

sum:    jsr term
su_next:
        lda (TXTP),y
        cmp #CH_PLUS
        beq su_op
        cmp #CH_MINUS
        bne su_done
su_op:  sta SUMOP
        ADVANCE
        lda ACCL
        sta SUML
        lda ACCH
        sta SUMH
        jsr term
        lda SUMOP
        cmp #CH_PLUS
        bne su_sub
        ldx ACCH
        lda SUML
        adc ACCL
        sta ACCL
        txa
        adc SUMH
        sta ACCH
        jmp su_next
su_sub: ldx SUMH
        lda SUML
        sbc ACCL
        sta ACCL
        txa
        sbc ACCH
        sta ACCH
        jmp su_next
su_done:
        rts

term:   jsr unary
te_next:
        lda (TXTP),y
        cmp #CH_STAR
        beq te_op
        cmp #CH_SLASH
        bne te_done
te_op:  sta TRMOP
        ADVANCE
        lda ACCL
        sta TRML
        lda ACCH
        sta TRMH
        jsr unary
        lda TRMOP
        cmp #CH_STAR
        bne te_div
        jsr mul
        jmp te_next
te_div: jsr div
        jmp te_next
te_done:
        rts

unary:  lda #0
        sta NEGF
un_sign:
        lda (TXTP),y
        cmp #CH_MINUS
        bne un_value
        inc NEGF
        ADVANCE
        jmp un_sign
un_value:
        cmp #TK_NUM
        bne un_var
        ADVANCE
        lda (TXTP),y
        sta ACCL
        ADVANCE
        lda (TXTP),y
        sta ACCH
        ADVANCE
        jmp un_neg
un_var: cmp #CH_Z + 1
        bcs un_letter
        jmp syntax
un_letter:
        tax
        lda VARL,x
        sta ACCL
        lda VARH,x
        sta ACCH
        ADVANCE
un_neg: lda NEGF
        and #1
        beq un_done
        jmp neg_acc
un_done:
        rts

; ACC = TRM * ACC, the low 16 bits (the same for signed and unsigned numbers). A multiplier
; below 256 takes 8 rounds; its leading zero bits cost only a shift each.
mul:    lda ACCH
        bne mu_acc_big
        lda ACCL
        sta MPH
        lda TRML
        sta MCL
        lda TRMH
        sta MCH
        jmp mu_8
mu_acc_big:
        lda TRMH
        bne mu_16
        lda TRML
        sta MPH
        lda ACCL
        sta MCL
        lda ACCH
        sta MCH
mu_8:   lda #0
        sta MPL
        lda #$F8                ; 8 rounds
        jmp mu_go
mu_16:  lda ACCL
        sta MPL
        lda ACCH
        sta MPH
        lda TRML
        sta MCL
        lda TRMH
        sta MCH
        lda #$F0                ; 16 rounds
mu_go:  sta CNT
        lda #0
        sta ACCL
        sta ACCH
mu_skip:
        ldx MPH
        lda MPL
        adc MPL
        sta MPL
        txa
        adc MPH
        sta MPH
        bcs mu_add
        inc CNT
        bne mu_skip
        rts
mu_round:
        jsr dbl_acc
        ldx MPH
        lda MPL
        adc MPL
        sta MPL
        txa
        adc MPH
        sta MPH
        bcc mu_next
mu_add: ldx ACCH
        lda ACCL
        adc MCL
        sta ACCL
        txa
        adc MCH
        sta ACCH
mu_next:
        inc CNT
        bne mu_round
        rts

; ACC = TRM / ACC, truncated toward zero.
div:    lda ACCL
        bne dv_sign
        lda ACCH
        bne dv_sign
        ldx #<M_DIV0
        jmp error
dv_sign:
        lda #0
        sta SIGN
        lda ACCH
        cmp #$80
        bcs dv_divisor
        jsr neg_acc
        inc SIGN
dv_divisor:
        lda ACCL
        sta DVL
        lda ACCH
        sta DVH
        lda TRML
        sta ACCL
        lda TRMH
        sta ACCH
        cmp #$80
        bcs dv_start
        jsr neg_acc
        inc SIGN
dv_start:
        lda #0
        sta RL
        sta RH
        lda #$F0                ; 16 rounds
        sta CNT
dv_round:
        jsr dbl_acc             ; the dividend's next bit into C...
        php
        ldx RH
        lda RL
        plp
        adc RL                  ; ...and into the remainder
        sta RL
        txa
        adc RH
        sta RH
        ldx RH
        lda RL
        sbc DVL
        sta T0L
        txa
        sbc DVH
        bcs dv_next             ; remainder below the divisor
        sta RH
        lda T0L
        sta RL
        inc ACCL                ; the quotient bit (the shift left it 0)
dv_next:
        inc CNT
        bne dv_round
        lda SIGN
        and #1
        beq dv_done
        jmp neg_acc
dv_done:
        rts

; ---- Numbers out -------------------------------------------------------------------------------
; Prints ACC as a signed number; keeps Y. ACC is used up.
prnum:  lda ACCH
        cmp #$80
        bcs prunum
        lda #CH_MINUS
        jsr putc
        jsr neg_acc
; Prints ACC as an unsigned number; keeps Y.
prunum: sty SAVY
        lda #0
        sta PRF
        ldx #<POWERS
pu_power:
        lda PAGE1,x
        sta PWL
        inx
        lda PAGE1,x
        sta PWH
        inx
        stx PUX
        lda #CH_0
        sta DIG
pu_sub: ldy ACCH
        lda ACCL
        sbc PWL
        tax
        tya
        sbc PWH
        bcs pu_out              ; below this power
        sta ACCH
        stx ACCL
        inc DIG
        jmp pu_sub
pu_out: lda DIG
        cmp #CH_0
        bne pu_put
        lda PRF
        beq pu_skip             ; no leading zeros
pu_put: lda DIG
        jsr putc
        sta PRF
pu_skip:
        ldx PUX
        cpx #<POWERS_END
        bne pu_power
        lda ACCL
        adc #CH_0
        jsr putc
        ldy SAVY
        rts
