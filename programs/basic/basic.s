; TAVI-3 BASIC: a small integer BASIC that runs from "basic.bin".
;
; Lines typed at the prompt are crunched at once: keywords become one-byte tokens, numbers become
; a token and two binary bytes, spaces outside strings are dropped. A line that starts with a
; number is stored; any other line runs at once. Statements on one line are separated by '.'.
; A typed line is checked whole before it is stored or run (SYNTAX ERROR, nothing stored), and a
; numbered line whose listing would not fit a typed line is refused, so LIST shows only what can
; be typed back. Every statement also checks its whole syntax before it changes anything. Values
; are 16-bit two's complement, -32768 to 32767, and every operation wraps.
;
; How this machine shapes the code:
; - Loads clear C, so a 16-bit add or subtract keeps its high byte in X or Y (transfers leave
;   the flags alone) and a load also stands in for CLC before ADC or SBC.
; - After SBC and CMP, C = 1 means "borrow": BCS is taken when the register is below.
; - Indexed addresses merge the index by OR, so every table read with an index starts on a
;   boundary the index cannot reach past (pages, or blocks of 8/16/32), or lies in page zero,
;   where zp,X is a plain sum.
; - Pointers that walk are self-modifying LDA/STA absolute instructions in page zero (chrget,
;   rd, wr) rather than (zp),Y.
; - TXS can only put SP in page zero, so the stack lives there ($C0-$FF), which also lets an
;   error throw the whole stack away in two instructions.
; - No shifts: doubling is ADC of a value to itself; no PHA/PLA: values are parked in page zero.
; - Reading the port takes the key: the running program looks at the port once per statement
;   and keeps what it finds (the type-ahead), and stops reading it while the type-ahead is full,
;   so a key that is not taken waits in the port and a script feeding keys waits with it.
;
; Memory:
;   $0000-$00BF  page zero: variables of the interpreter, tables, the text-pointer routines
;   $00C0-$00FF  processor stack (start-up code until then)
;   $0100-$0146  the rest of the unpacking, used once at start-up
;   $0147-$01FF  code: packed in the image from here on (FROM), the checks of a typed line first
;   $0200-$02FF  messages (X indexes them from the page start), then code
;   $0300-       keywords (indexed from $0300), then the code: packed in the image, unpacked at
;                start-up (the build fails when the packed image passes $0DFF)
;   PROG-$1DFF   the program text, ended by an empty line that holds END, and the array (AT),
;                growing down from $1DFF
;   $1E00-$1EBF  crunched line          $1EC0-$1EF7  FOR stack    $1EF8-$1EFC  digits printed
;   $1F00-$1F50  typed line             $1F60-$1F7F  type-ahead (a ring of 32)
;   $1F80-$1FBF  variables A-Z (low bytes, high bytes)
;   $1FC0-$1FCF  GOSUB stack            $1FD0-$1FDF  jump cache
;   $1FE0-$1FFF  the program's own, never used here
; A stored line is: length (whole line), number low, number high, tokens, $00. The program ends
; in 0, 0, 0, END: a length of 0 stops every search, and END stops a run.

        .include "tavi3.inc"
        .macpack longbranch     ; jeq, jne, ...: a branch, or past a JMP when the target is far

LIMIT   = $1E00         ; the program text runs from PROG, right after the code, up to here:
                        ; the bytes free after NEW are LIMIT - PROG - 4
CBUF    = $1E00         ; the crunched line; a TXTP in this page means "direct mode"
FVAR    = $1EC0         ; FOR stack, indexed 0-7: the variable,
FLIMLO  = $1EC8         ;   the limit (sign bit flipped, so it compares unsigned),
FLIMHI  = $1ED0
FSTEPLO = $1ED8         ;   the step,
FSTEPHI = $1EE0
FTXTLO  = $1EE8         ;   and where the loop goes on (the end of the FOR statement)
FTXTHI  = $1EF0
FORS    = 8
INBUF   = $1F00         ; the line as typed
MAXIN   = 80            ; longest typed line; crunched it takes at most 167 bytes (below FVAR)
KBUF    = $1F60         ; keys typed while a program runs, a ring of 32 (31 held)
KBMASK  = 31
VARLO   = $1F80         ; indexed by the letter's code, $01-$1A
VARHI   = $1FA0
GSLO    = $1FC0         ; GOSUB stack: where to go on after RETURN
GSHI    = $1FC8
GOSUBS  = 8
JLNLO   = $1FD0         ; jump cache, 4 entries: line number,
JLNHI   = $1FD4
JADLO   = $1FD8         ;   and the line's address
JADHI   = $1FDC
JUMPS   = 4
DIGS    = $1EF8         ; a number's digits while it is printed


; Tokens. Those that cannot start a statement lie below T_NUM, so that a statement starting with
; one is not a letter and fails as LET; statement tokens lie above it and index the dispatch
; table. The keywords are listed from T_FIRST up, with a stand-in for T_NUM.
T_FIRST  = $74
T_AND    = $74          ; AND and OR end a comparison, below every other token
T_OR     = $75
T_THEN   = $76
T_TO     = $77
T_STEP   = $78
T_MOD    = $79
T_KEY    = $7A          ; functions
T_ABS    = $7B
T_FREE   = $7C
T_RND    = $7D
T_PEEK   = $7E
T_NOT    = $7F
T_NUM    = $80          ; followed by the value, low byte first
T_PRINT  = $81
T_LET    = $82
T_INPUT  = $83
T_IF     = $84
T_FOR    = $85
T_NEXT   = $86
T_LIST   = $87
T_RUN    = $88
T_GOTO   = $89
T_GOSUB  = $8A
T_REM    = $8B
T_RETURN = $8C
T_END    = $8D          ; END, NEW, BYE: nothing may follow them
T_NEW    = $8E
T_BYE    = $8F
T_STOP   = $90
T_CONT   = $91
T_AT     = $92          ; a statement, and a function
T_POKE   = $93
T_CALL   = $94
T_LAST   = $94

; Page-zero variables.
ACC     = $04           ; the value being computed
TL      = $06           ; left operand of * and /; the multiplier or divisor
SL      = $08           ; left operand of + and -
EL      = $0A           ; left operand of a comparison
RES     = $0C           ; product, or remainder
T       = $0E           ; scratch words
U       = $10
V       = $12
LP      = $14           ; a line in the program text
PROGEND = $16           ; the last byte of the program's end (its END token)
EOP     = $18           ; comparison: 1 less, 2 equal, 4 greater, added up
SIGN    = $19           ; odd when a product or quotient is negative
DIG     = $1A           ; a digit; the remainder of a short division
OVF     = $1B           ; nonzero when a decimal number went past 65535
LVAR    = $1C           ; variable being assigned
NEGC    = $1D           ; count of unary minus signs
COL     = $1E           ; nonzero when the cursor is not at the start of a row
FORSP   = $1F           ; FOR and GOSUB stack depths
GOSP    = $20
FLEN    = $21           ; length of the line at LP
KNONE   = $22           ; holds NO_KEY: what the poll reads instead of the port when it must wait
PEND    = $23           ; LIST: a space is owed before the next item
OUTI    = $24           ; next free byte in CBUF
XS      = $25
TOK     = $26
ISNEG   = $28
VT      = $29
TCH     = $2A           ; a character parked across a call
LNFLAG  = $2B           ; the typed line starts with a line number
NBYTES  = $2C           ; bytes of the line being stored
ANDV    = NBYTES        ; AND and OR (NBYTES serves only while a line is stored)
KHEAD   = $2D           ; type-ahead: next key to take, next free place
KTAIL   = $2E
CONTP   = $2F           ; where CONT goes on; high byte 0: nothing to continue
CFORSP  = $31           ; FOR and GOSUB depths kept for CONT
CGOSP   = $32
QBRK    = $33           ; nonzero while INPUT reads: the quote key stops the program
LOGIC   = QBRK          ; nonzero while AND and OR are worked out (no INPUT reads then)
ISTART  = $34           ; the INPUT statement being carried out
DV      = $36           ; short division: the dividend byte, becoming the quotient byte
CNT     = $37           ; a count that ends when INC wraps it to 0
JUSED   = $38           ; entries in the jump cache
AMIN    = $39           ; the lowest array element stored since the array was last cleared
AS      = V             ; AT =: the element to store into (FOR's V is not in use then)
; Past the dispatch tables, the image's zeros:
SINK    = $B4           ; where putc writes while a line is measured
LLEN    = $B5           ; characters printed, counted
CHK     = $B6           ; nonzero while a typed line is checked: expressions are parsed and worked
                        ; out, but functions do nothing and a division by 0 is no error
RSV     = $B8           ; RND: its n, and TL kept for a product RND is the right operand of
AP      = $BC           ; the address of the array element just named (any expression may name
                        ; one: FOR's U and V are in use while its limit and step are computed)
SEED    = $3B           ; RND: the last number drawn
ZP_FREE = $3D

PORT_S  = $8000 | SINK  ; the port, for putc (its high byte is patched while a line is measured)
PORT_P  = $8000 | KNONE ; the port, at the address whose low byte is KNONE (any $8000-$FFFF is the port)

        .org $0000
        jmp start
        .byte $00       ; $0003: BYE jumps here, so the machine halts with "End $0003"

; Start-up unpacking. The image holds the code from FROM on packed (tavi3-pack), and start-up
; unpacks it backwards in place: it writes the code from its last byte down, reading the packed
; bytes from their last one down, and stops at the data's start (UEND), where the bytes that
; tavi3-pack left as they are begin. Some packed bytes hold bits, taken from the top one down. An
; item is a 0 bit and a byte of code, or a 1 bit and a copy of code already written: its length
; - 1 and its distance's high part (in gamma codes), then the low byte of 65536 - the distance.
; The writes stay above the data not yet read (tavi3-pack checks it). The unpacking sits where the
; page-zero variables go (cleared afterwards), in the stack's page below the few bytes it uses,
; and at the start of page one, which nothing uses once the code is in place.
UCNT    = $31           ; a copy: 256 - the bytes still to copy
UBITS   = $32           ; the bits not yet taken, at the top
UBCNT   = $33           ; counts up to 0 as they are taken: then the next byte is read
URD     = $34           ; the next packed byte is just below URD (tavi3-pack puts the data's end here)
UWR     = $36           ; the next byte of code goes at UWR
UEND    = $38           ; the data's start: FROM as linked, moved up by tavi3-pack
USRC    = $3A           ; a copy: the next byte to copy
UGV     = $3C           ; a gamma code's value, negated

; The word at X, minus 1. Returns Y = 0, Z set.
u_dec:  ldy 1,x
        lda 0,x
        sbc #1          ; (the loads cleared C)
        sta 0,x
        tya
        sbc #0
        sta 1,x
        ldy #0
        rts

; A = the next packed byte, going down. Y = 0.
u_get:  ldx #URD
        jsr u_dec
        lda (URD),y     ; or-ok: Y = 0
        rts

; Writes A at UWR and moves UWR down. Y = 0, Z set.
u_put:  ldy #0
        sta (UWR),y     ; or-ok: Y = 0
        ldx #UWR
        jmp u_dec
        .assert * <= UCNT, error, "the unpacking runs into its own variables"
        .res UCNT - *
        .byte 0, 0, $FF ; UCNT, UBITS, UBCNT: the first bit reads a byte
        .word 0         ; URD: the end of the packed data
        .word PROG-1    ; UWR: the code's last byte
        .word FROM      ; UEND
        .res ZP_FREE - *
; The text pointer lives in the operand of chrgot's LDA. chrget moves on one byte and reads it,
; chrgot reads the current byte; both return it in A with Z set for the end of the line.
chrget: inc z:TXTP
        bne chrgot
        inc z:TXTP+1
chrgot: lda $FFFF
TXTP    = chrgot + 1
        rts

; rd reads the byte at RDP and moves on; wr stores A at WRP and moves on. Flags are not the byte's.
rd:     lda $FFFF
RDP     = rd + 1
        inc z:RDP
        bne :+
        inc z:RDP+1
:       rts
wr:     sta $FFFF
WRP     = wr + 1
        inc z:WRP
        bne :+
        inc z:WRP+1
:       rts

RELTAB: .byte 1, 2, 4   ; '<' '=' '>', read as RELTAB-'<',X

st_new: jsr do_new
        jmp prompt

emit:   ldy OUTI
        sta CBUF,y
        iny
        sty OUTI
        rts

; ACC = the bytes free: LIMIT-1 - PROGEND (the END token may sit at LIMIT-1).
calc_free:
        ldy #>(LIMIT-1)
        lda #<(LIMIT-1)
        sbc PROGEND
        sta ACC
        tya
        sbc PROGEND+1
        sta ACC+1
        rts

; SYNTAX ERROR unless A ends a statement. Keeps A.
need_end:
        jsr is_end
        jne syn
        rts

; Z set when A ends a statement ($00 or '.').
is_end: cmp #0
        beq :+
        cmp #'.'
:       rts


; Statement handlers by token, T_PRINT to T_LAST.
        .if * < T_PRINT
        .res T_PRINT - *
        .endif
DLO:    .byte <st_print, <st_let, <st_input, <st_if, <st_for, <st_next, <st_list, <st_run
        .byte <st_goto, <st_gosub, <skip_rest, <st_return, <prompt, <st_new, <$0003, <st_stop
        .byte <st_cont, <st_at, <st_poke, <st_call
DHI:    .byte >st_print, >st_let, >st_input, >st_if, >st_for, >st_next, >st_list, >st_run
        .byte >st_goto, >st_gosub, >skip_rest, >st_return, >prompt, >st_new, >$0003, >st_stop
        .byte >st_cont, >st_at, >st_poke, >st_call

        .assert DHI - DLO = T_LAST + 1 - T_PRINT, error, "one handler for each statement token"
        .assert T_NOT + 1 = T_NUM, error, "the keywords below T_NUM must end right below it"
        .assert DLO >= T_PRINT, error, "DLO-T_PRINT,X must stay a page-zero address"
        .assert * <= SINK, error, "the dispatch tables run into the variables after them"

        .assert * <= $C0, error, "page zero overflows into the stack"
        .res $C0 - *

; Start-up runs once, from the bottom of the stack's page: by the time the stack grows down to
; it, it is done. Its own calls use only the top few bytes.
start:  ldx #$FF
        txs
; The next item, unless the data is all read.
u_item: lda URD
        cmp UEND
        bne @go
        lda URD+1
        cmp UEND+1
        bne @go
        jmp boot
@go:    jsr u_bit
        bcs u_copy
        jsr u_get       ; a byte of code
        jsr u_put
        beq u_item      ; (Z set)

; C = the next bit.
u_bit:  inc UBCNT
        bne @take
        jsr u_get
        sta UBITS
        lda #$F8
        sta UBCNT
@take:  lda UBITS
        adc UBITS       ; (the load cleared C) C = the top bit
        sta UBITS
        rts
        .assert * <= $F8, error, "start-up code runs into the stack it uses (8 bytes deep: u_gamma, u_bit, u_get, u_dec)"
        .res $100 - *

; Page one: the rest of the unpacking, then code.

; A copy: its length, then its distance; the bytes come from that far above, the highest first.
u_copy: jsr u_gamma     ; A = -(the length - 1), C = 0
        sbc #1
        sta UCNT
        jsr u_gamma     ; the distance's high part, as 65536 - the distance has it
        jsr u_get       ; and its low byte: USRC = UWR - (65536 - the distance)
        sta USRC
        ldx UWR+1
        lda UWR
        sbc USRC        ; (the load cleared C)
        sta USRC
        txa
        sbc UGV
        sta USRC+1
@byte:  lda (USRC),y    ; or-ok: Y = 0
        jsr u_put
        ldx #USRC
        jsr u_dec
        inc UCNT        ; (up to its wrap to 0)
        bne @byte
        beq u_item

; A gamma code: for each bit below the top one of n, a 0 and the bit, then a 1. A = UGV = -n, C = 0.
u_gamma:
        lda #$FF
        sta UGV
@bit:   jsr u_bit
        bcs @done
        jsr u_bit
        php             ; (C: the bit)
        lda UGV
        adc UGV
        plp
        sbc #0          ; -(n * 2 + the bit)
        sta UGV
        bcc @bit        ; (no borrow while n stays below 256)
@done:  lda UGV
        rts

FROM:                   ; the first byte packed

; ---------------------------------------------------------------------------------------------
; Line entry: a typed line is checked whole before it is stored or run, so that a line that
; cannot be parsed is refused at once (SYNTAX ERROR: nothing stored, nothing run, CONT kept).
; The check follows the statements' own parsing without their effects: what it accepts runs
; without a syntax error, and what it refuses would fail there. It walks CBUF with chrget,
; statement by statement; each statement's check starts with A = the byte after its keyword.
; Expressions go through expr itself with CHK set, which keeps functions from reading keys or
; memory and a division by 0 from being an error. The check costs a run nothing.

; The checks by statement token (T_PRINT to T_LAST), as low bytes in this page, read as a plain
; page-zero sum, CT - T_PRINT + X, which reaches into page one.
CT:     .byte <c_print, <c_let, <c_input, <c_if, <c_for, <c_next, <c_list, <c_run, <c_goto, <c_goto
        .byte <c_done, <c_end, <c_end, <c_end, <c_end, <c_end, <c_end, <c_at, <c_poke, <c_expre
        .assert * - CT = T_LAST + 1 - T_PRINT, error, "one check for each statement token"
        .assert CT - T_PRINT < $100, error, "CT - T_PRINT, X must stay a page-zero address"

; Checks the line at TXTP (CBUF+3) and leaves TXTP there; SYNTAX ERROR when it does not parse.
check:  inc CHK
        jsr chrgot
        beq c_done      ; an empty line
c_stmt: cmp #T_PRINT
        bcs c_let       ; below the statement tokens: LET without its keyword
        tax
        lda z:CT-T_PRINT,x
        sta c_jv+1
        jsr chrget
c_jv:   jmp c_end       ; (its low byte: the statement's check)

c_syn:  jmp syn

; A letter: A = the byte after it.
c_var:  cmp #$1B
        bcc c_syn       ; $1B and above
        cmp #1
        bcs c_syn       ; $00
        jmp chrget

; LET V = e; AT i = e.
c_let:  jsr c_var
c_eq:   cmp #'='
        bne c_syn
        jsr chrget
; An expression, then the statement's end.
c_expre:
        jsr expr
; The statement's end: the line's, or '.' and the next statement.
c_end:  cmp #0
        beq c_done
        cmp #'.'
        bne c_syn
        jsr chrget
        jmp c_stmt
c_done: lda #<(CBUF+3)
        sta TXTP
        lda #0
        sta CHK
        rts

c_at:   jsr unary
        jmp c_eq

c_poke: jsr expr
        cmp #','
        bne c_syn
        jsr chrget
        jmp c_expre

; GOTO and GOSUB (and THEN n): a number written as it is ends the statement; else an expression.
c_goto: cmp #T_NUM
        bne c_expre
        jsr c_num
        jmp c_end

c_if:   jsr expr
        cmp #T_THEN
        bne c_syn
        jsr chrget
        cmp #T_NUM
        beq c_goto
        jmp c_stmt

; The longer checks lie past this page.
c_for:  jmp c_for2
c_print:
        jmp c_print2
c_input:
        jmp c_input2

c_next: jsr is_end
        beq c_end
        jsr c_var
        jmp c_end

; LIST [a [, b]]; RUN [a].
c_list: jsr is_end
        beq c_end
        jsr expr
        cmp #','
        bne c_end
        jsr chrget
        jmp c_expre
c_run:  jsr is_end
        beq c_end
        jmp c_expre

        .assert * <= $200, error, "the line checks run into the messages' page"
        .res $200 - *

; Messages, then keywords in token order; the last character of each has bit 7 set.
.macro STR s
        .repeat .strlen(s) - 1, i
        .byte .strat(s, i)
        .endrepeat
        .byte .strat(s, .strlen(s) - 1) | $80
.endmacro

MSG:
M_SYNTAX = * - MSG
        STR "SYNTAX ERROR"
M_NOLINE = * - MSG
        STR "NO SUCH LINE"
M_DIV0 = * - MSG
        STR "DIVISION BY ZERO"
M_RET = * - MSG
        STR "RETURN WITHOUT GOSUB"
M_NEXT = * - MSG
        STR "NEXT WITHOUT FOR"
M_GOSUBS = * - MSG
        STR "TOO MANY GOSUBS"
M_FORS = * - MSG
        STR "TOO MANY FORS"
M_MEM = * - MSG
        STR "OUT OF MEMORY"
M_IN = * - MSG
        STR " IN "
M_BADNUM = * - MSG
        STR "BAD NUMBER"
M_BREAK = * - MSG
        STR "BREAK"
M_STOP = * - MSG
        STR "STOP"
M_CONT = * - MSG
        STR "CANNOT CONTINUE"
M_BADIDX = * - MSG
        STR "BAD INDEX"
M_BANNER = * - MSG
        STR "TAVI-3 BASIC"
M_FREE = * - MSG
        STR " BYTES FREE"
M_PROMPT = * - MSG
        STR "> "
M_QPROMPT = * - MSG
        STR "? "
M_LONG = * - MSG
        STR "LINE TOO LONG"
        .assert * <= $300, error, "messages must fit one page"

; Prints the message at MSG+X. Keeps Y.
prmsg:  lda MSG,x
        and #$3F
        jsr putc
        lda MSG,x
        inx
        and #$80
        beq prmsg
        rts

; Every character code this program prints is nonzero, so it marks the row as started.
; Each one is counted in LLEN; while a line is measured, PUTHI is 0 and they go to SINK instead.
putc:   sta PORT_S
PUTHI   = putc + 2
        sta COL
        inc LLEN
        rts


newline:
        lda #NEWLINE
        sta PORT
        lda #0
        sta COL
        rts


; A string, TXTP on its opening quote: A = the byte after its closing one (0 when left open).
c_str:  jsr chrget
        beq @rts
        cmp #'"'
        bne c_str
        jmp chrget
@rts:   rts

        .assert * <= $300, error, "the messages' page overflows into the keywords"
        .res $300 - *

KW:
        STR "AND"
        STR "OR"
        STR "THEN"
        STR "TO"
        STR "STEP"
        STR "MOD"
        STR "KEY"
        STR "ABS"
        STR "FREE"
        STR "RND"
        STR "PEEK"
        STR "NOT"
        .byte $C0       ; T_NUM's place: no keyword
        STR "PRINT"
        STR "LET"
        STR "INPUT"
        STR "IF"
        STR "FOR"
        STR "NEXT"
        STR "LIST"
        STR "RUN"
        STR "GOTO"
        STR "GOSUB"
        STR "REM"
        STR "RETURN"
        STR "END"
        STR "NEW"
        STR "BYE"
        STR "STOP"
        STR "CONT"
        STR "AT"
        STR "POKE"
        STR "CALL"
        .assert * <= $380, error, "keywords must fit 128 bytes"


; ---------------------------------------------------------------------------------------------
; Start-up, the prompt, line entry.


; The rest of start-up, once the code is in place.
boot:   ldx #ZP_FREE-5
        lda #0
@zero:  sta 4,x         ; the variables, $04 up to ZP_FREE
        dex
        bcc @zero
        lda #NO_KEY
        sta KNONE
        lda #>LIMIT     ; no array element stored yet
        sta AMIN+1
cold:   jsr do_new
        ldx #M_BANNER
        jsr prmsg
        jsr newline
        jsr calc_free
        jsr prunum
        ldx #M_FREE
        jsr prmsg
; Back to the prompt: also where errors, END and the end of the program land. Loops and
; subroutines do not outlive the line that started them, except those of a program that CONT
; can take up again.
prompt: ldx #$FF
        txs
        lda CFORSP
        sta FORSP
        lda CGOSP
        sta GOSP
        lda #0
        sta QBRK        ; (and LOGIC: an error may leave AND or OR unfinished)
        sta CHK
        lda #<(CBUF+3)
        sta TXTP
        lda #>CBUF
        sta TXTP+1
        lda COL
        beq :+
        jsr newline
:       ldx #M_PROMPT
        jsr prmsg
        jsr readline
        jsr crunch
        jsr check
        lda LNFLAG
        bne edit
        jsr chrgot
        beq prompt      ; an empty line
        jmp exec_stmt

; Stores, replaces or deletes the line in CBUF.
edit:   jsr measure
        jsr clr_at      ; (an edited program cannot be continued)
        sta JUSED       ; A = 0: lines move, the jump cache empties
        lda CBUF+1
        sta ACC
        lda CBUF+2
        sta ACC+1
        jsr find_line   ; LP: the line, or where it goes; FLEN: its length, or 0
        lda #0
        ldx CBUF+3
        beq :+          ; a number alone: nothing to insert
        lda CBUF
:       sta NBYTES
        ldy PROGEND+1   ; the new end byte, PROGEND + NBYTES - FLEN, must stay below LIMIT
        lda PROGEND
        adc NBYTES
        sta T
        tya
        adc #0
        tay
        lda T
        sbc FLEN
        tya
        sbc #0
        cmp #>LIMIT
        bcs @fits
        ldx #M_MEM
        jmp error
@fits:  lda FLEN
        beq @ins
        ; delete: move LP+FLEN..PROGEND down to LP
        ldy LP+1
        lda LP
        adc FLEN
        sta RDP
        tya
        adc #0
        sta RDP+1
        lda LP
        sta WRP
        lda LP+1
        sta WRP+1
@down:  jsr rd
        jsr wr
        lda RDP+1
        cmp PROGEND+1
        bcs @down       ; RDP high still below
        bne @dgone
        lda PROGEND
        cmp RDP
        bcc @down       ; PROGEND >= RDP: the end byte is not yet copied
@dgone: ldy PROGEND+1
        lda PROGEND
        sbc FLEN
        sta PROGEND
        tya
        sbc #0
        sta PROGEND+1
@ins:   lda NBYTES
        beq @done
        ; insert: move LP..PROGEND up by NBYTES, from the top down (T the byte read, U its place)
        ldy PROGEND+1
        lda PROGEND
        sta T
        sty T+1
        adc NBYTES
        sta U
        sta PROGEND
        tya
        adc #0
        sta U+1
        sta PROGEND+1
@mv:    ldy #0
        lda (T),y       ; or-ok: Y = 0
        sta (U),y       ; or-ok: Y = 0
        lda T
        cmp LP
        bne @dec
        lda T+1
        cmp LP+1
        beq @copy
@dec:   ldx #T
        jsr dec16
        ldx #U
        jsr dec16
        jmp @mv
@copy:  lda LP
        sta WRP
        lda LP+1
        sta WRP+1
        ldx #0
@cp:    lda CBUF,x
        jsr wr
        inx
        cpx NBYTES
        bne @cp
@done:  jmp prompt

; The word at X in page zero, minus 1.
dec16:  ldy 1,x
        lda 0,x
        sbc #1          ; (the loads cleared C)
        sta 0,x
        tya
        sbc #0
        sta 1,x
        rts

; ---------------------------------------------------------------------------------------------
; Keys.

; Prints the string TXTP is on (at its opening quote) and returns the byte after its closing one
; in A; a string left open ends with the line (A = 0).
prstr:  jsr chrget
        beq @rts
        cmp #'"'
        beq @close
        jsr putc
        jmp prstr
@close: jmp chrget
@rts:   rts

; Waits for a key; RND's seed counts the wait.
getkey: jsr key_now
        inc SEED
        cmp #NO_KEY
        beq getkey
        rts

; Reads a line into INBUF (ended by $00), echoing each key. Keys past MAXIN are dropped. While
; INPUT reads, the quote key stops the program at the INPUT statement.
readline:
        ldx #0
@key:   jsr getkey
        cmp #KEY_ENTER
        beq @end
        ldy QBRK
        beq @keep
        cmp #CH_QUOTE
        beq @brk
@keep:  cpx #MAXIN
        bcc @key
        sta INBUF,x
        inx
        jsr putc
        jmp @key
@end:   lda #0
        sta INBUF,x
        jmp newline
@brk:   lda ISTART
        sta TXTP
        lda ISTART+1
        sta TXTP+1
        jmp do_break

; The next key, from the type-ahead first, else the port: NO_KEY when none waits. Keeps X.
key_now:
        ldy KHEAD
        cpy KTAIL
        bne @buf
        lda PORT
        rts
@buf:   lda KBUF,y      ; or-ok: Y < 32
        sta TCH
        iny
        tya
        and #KBMASK
        sta KHEAD
        lda #>PORT_P    ; room again: the poll goes back to the port
        sta POLLA+1
        lda TCH
        rts

; Runs the statement whose first byte is in A (TXTP on it). First a look at the keyboard: a key
; that waits is taken into the type-ahead, the quote key stops the program. The poll's address
; is the port, or KNONE (which holds NO_KEY) while the type-ahead is full.
exec_stmt:
        ldx PORT_P
POLLA   = exec_stmt + 1
        cpx #NO_KEY
        jne got_key
exec_go:
        cmp #T_PRINT
        bcc exec_kw     ; a keyword
; LET, with or without its keyword: A = the letter.
st_let: cmp #$1B
        bcc syn         ; not a letter
        cmp #1
        bcs syn         ; an empty statement
        sta LVAR
        jsr chrget
        cmp #'='
        bne syn
        jsr chrget
        jsr expr
        cmp #0          ; the end of the statement, checked before the store
        beq :+
        cmp #'.'
        bne syn
:       tay
        ldx LVAR
        lda ACC
        sta VARLO,x     ; or-ok: a letter, $01-$1A
        lda ACC+1
        sta VARHI,x     ; or-ok: a letter, $01-$1A
        tya
        jmp eos
exec_kw:
        tax
        lda z:DLO-T_PRINT,x ; page zero: a plain sum
        sta JVEC
        lda z:DHI-T_PRINT,x
        sta JVEC+1
        jsr chrget
@jv:    jmp $FFFF
JVEC    = @jv + 1

; ---------------------------------------------------------------------------------------------
; Running: the end of a statement, the move to the next line.

next_stmt:
        ldy #0          ; chrgot without the call
        lda (TXTP),y    ; or-ok: Y = 0
; A = the byte after a statement: $00 ends the line, '.' starts the next statement.
eos:    cmp #0
        bne eos_dot
; At the $00 that ends a line: on over the next line's length and number to its first token.
; The program ends in a line of length 0 that holds END, and so does a line typed in direct
; mode, so the run loop never asks whether the program is over.
eol:    lda TXTP
        adc #4
        sta TXTP
        bcc :+
        inc TXTP+1
:       ldy #0          ; chrgot without the call
        lda (TXTP),y    ; or-ok: Y = 0
        jmp exec_stmt
eos_dot:
        cmp #'.'
        bne syn
        jsr chrget
        jmp exec_stmt

syn:    ldx #M_SYNTAX
; Prints message X, " IN" and the line when a program runs, and goes back to the prompt.
error:  ldy CHK
        bne report      ; a typed line refused: it changed nothing, so CONT still can go on
        jsr no_cont     ; nothing to continue after an error
report: lda COL
        beq :+
        jsr newline
:       jsr prmsg
        lda TXTP+1
        cmp #>CBUF
        beq @nl
        jsr lp_first
        beq @nl         ; no lines: TXTP is in the program's end
@line:  lda T
        sta ACC
        lda T+1
        sta ACC+1
        jsr lp_next     ; TXTP below the next line: this is the line
        ldy TXTP+1
        lda TXTP
        sbc LP
        tya
        sbc LP+1
        bcs @found
        lda FLEN
        bne @line
        beq @nl         ; TXTP is in the program's end
@found: ldx #M_IN
        jsr prmsg
        jsr prunum
@nl:    jsr newline
        jmp prompt

got_key:
        sta TCH
        cpx #CH_QUOTE
        beq do_break
        txa
        ldy KTAIL
        sta KBUF,y      ; or-ok: Y < 32
        iny
        tya
        and #KBMASK
        sta KTAIL
        adc #1          ; AND cleared C
        and #KBMASK
        cmp KHEAD
        bne :+
        lda #0          ; full: the poll reads KNONE, further keys wait in the port
        sta POLLA+1
:       lda TCH
        jmp exec_go

; The quote key: the type-ahead is emptied and the program stops at TXTP.
do_break:
        lda KTAIL       ; (the poll read the port, or INPUT found the type-ahead empty: the
        sta KHEAD       ; poll's address is the port's)
        ldx #M_BREAK
; Stops with message X; CONT goes on at TXTP with the loops and subroutines as they are.
stopped:
        lda TXTP+1
        cmp #>CBUF
        jeq error       ; a line typed at the prompt cannot be continued
        sta CONTP+1
        lda TXTP
        sta CONTP
        lda FORSP
        sta CFORSP
        lda GOSP
        sta CGOSP
        jmp report

; Finds the first line numbered ACC or above: LP on it; A = 1 when its number is ACC, else A = 0
; (Z set) and FLEN = 0. FLEN is the found line's length.
find_line:
        jsr lp_first
@line:  beq @no         ; the end of the program
        lda T+1
        cmp ACC+1
        bcs @next       ; high byte below
        bne @no
        lda T
        cmp ACC
        bcs @next
        bne @no
        lda #1
        rts
@next:  jsr lp_next
        jmp @line
@no:    lda #0
        sta FLEN
        rts

; LP on the first line, its header read.
lp_first:
        lda #<PROG
        sta LP
        lda #>PROG
        sta LP+1
; Reads the header of the line at LP: A = FLEN = its length (Z set for the program's end, whose
; length is 0), T = its number, RDP on its first token.
lp_head:
        lda LP
        sta RDP
        lda LP+1
        sta RDP+1
        jsr rd
        sta FLEN
        jsr rd
        sta T
        jsr rd
        sta T+1
        lda FLEN
        rts

; LP on the next line, its header read.
lp_next:
        ldy LP+1
        lda LP
        adc FLEN
        sta LP
        tya
        adc #0
        sta LP+1
        jmp lp_head

; A jump's target at TXTP: LP = its line, TXTP after the number.
; A jump's target at TXTP: LP = its line, TXTP after the line number. The last lines jumped to
; are remembered (the jump cache, emptied whenever a line is stored or deleted), so a jump there
; costs the same wherever the line stands; a number written as it is skips the expression.
target: cmp #T_NUM
        bne @expr
        jsr chrget
        sta ACC
        jsr chrget
        sta ACC+1
        jsr chrget
        jmp @end
@expr:  jsr expr
@end:   jsr need_end
        ldx #0
@next:  cpx JUSED
        beq @miss
        lda JLNLO,x     ; or-ok: X < 4
        cmp ACC
        bne :+
        lda JLNHI,x     ; or-ok: X < 4
        cmp ACC+1
        beq @hit
:       inx
        bne @next
@hit:   lda JADLO,x     ; or-ok: X < 4
        sta LP
        lda JADHI,x     ; or-ok: X < 4
        sta LP+1
        rts
@miss:  jsr find_line
        beq no_line
        ldx JUSED
        cpx #JUMPS
        bcs @keep       ; below JUMPS: room; full: the cache starts again
        ldx #0
@keep:  lda ACC
        sta JLNLO,x     ; or-ok: X < 4
        lda ACC+1
        sta JLNHI,x     ; or-ok: X < 4
        lda LP
        sta JADLO,x     ; or-ok: X < 4
        lda LP+1
        sta JADHI,x     ; or-ok: X < 4
        inx
        stx JUSED
        rts
no_line:
        ldx #M_NOLINE
        jmp error



; Crunches INBUF into CBUF: length, line number (when given), tokens, $00.
crunch: ldx #0
        stx LNFLAG
        lda #3
        sta OUTI
        jsr skipsp
        cmp #'0'
        bcs @loop
        cmp #'9'+1
        bcc @loop
        jsr rddec
        lda OVF
        bne @syn
        lda ACC+1
        and #$80
        bne @syn      ; above 32767
        lda ACC
        bne :+
        lda ACC+1
        beq @syn      ; line 0
:       lda ACC
        sta CBUF+1
        lda ACC+1
        sta CBUF+2
        inc LNFLAG
@loop:  lda INBUF,x
        beq @end
        cmp #' '
        beq @skip
        cmp #'"'
        beq @str
        cmp #'0'
        bcs @nodig
        cmp #'9'+1
        bcs @num
@nodig: cmp #$1B
        bcc @other      ; not a letter
        jsr kwmatch
        beq @letter
        jsr emit
        cmp #T_END      ; END, NEW and BYE end their statement: text after them is refused
        bcs @nend
        cmp #T_BYE+1
        bcc @nend
        jsr skipsp
        jsr is_end
        bne @syn
@nend:  cmp #T_REM
        bne @loop
        jsr skipsp      ; REM: the rest of the line as typed
@rem:   lda INBUF,x
        beq @end
        jsr emit
        inx
        jmp @rem
@syn:   jmp syn
@letter:
        lda INBUF,x
@other: jsr emit
@skip:  inx
        jmp @loop
@str:   jsr emit
        inx
@s1:    lda INBUF,x
        beq @end
        jsr emit
        inx
        cmp #'"'
        bne @s1
        jmp @loop
@num:   jsr rddec
        lda OVF
        bne @syn
        lda #T_NUM
        jsr emit
        lda ACC
        jsr emit
        lda ACC+1
        jsr emit
        jmp @loop
@end:   lda #0
        jsr emit
        sty CBUF        ; the line's length; then the end of a program, so that run directly
        jsr emit        ; the line is a whole program
        jsr emit
        jsr emit
        lda #T_END
        jmp emit

skipsp: lda INBUF,x
        cmp #' '
        bne :+
        inx
        jmp skipsp
:       rts

; Matches a keyword at INBUF,X: A = its token and X past it, or A = 0 (Z set) and X unchanged.
kwmatch:
        stx XS
        ldy #0
        lda #T_FIRST
        sta TOK
@try:   ldx XS
@ch:    lda KW,y
        and #$3F
        cmp INBUF,x
        bne @skip
        lda KW,y
        iny
        inx
        and #$80
        beq @ch
        lda TOK
        rts
@skip:  lda KW,y
        iny
        and #$80
        beq @skip
        inc TOK
        lda TOK
        cmp #T_LAST+1
        bne @try
        ldx XS
        lda #0
        rts

; Reads decimal digits at INBUF,X into ACC; OVF nonzero when the value went past 65535.
rddec:  lda #0
        sta ACC
        sta ACC+1
        sta OVF
@dig:   lda INBUF,x
        cmp #'0'
        bcs @end
        cmp #'9'+1
        bcc @end
        and #$0F
        sta DIG
        ldy #>6553      ; above 6553, ten times the value passes 65535
        lda #<6553
        cmp ACC
        tya
        sbc ACC+1
        bcc :+
        inc OVF
:       stx TCH
        lda #10
        sta TL
        lda #0
        sta TL+1
        jsr mul16
        ldx TCH
        ldy ACC+1
        lda ACC
        adc DIG
        sta ACC
        tya
        adc #0
        sta ACC+1
        bcc :+
        inc OVF
:       inx
        jmp @dig
@end:   rts

; ---------------------------------------------------------------------------------------------
; Statements. Each starts with A = the byte after its keyword, TXTP on it, and ends at eos with
; A = the byte after the statement.

; A letter at TXTP: X = its code, A = the next byte. (TAX sets no flag: test A itself.)
getvar: cmp #$1B
        jcc syn         ; $1B and above
        cmp #1
        jcs syn         ; $00, the end of the line
        tax
        jmp chrget

st_print:
        jsr is_end
        beq @nl
@item:  cmp #'"'
        bne @expr
        jsr prstr       ; a string is printed exactly: no space after it
        cmp #','
        bne @nl
        beq @next
@expr:  jsr expr
        jsr prnum
        jsr chrgot
        cmp #','
        bne @nl
        lda #' '        ; a comma after a number prints one space
        jsr putc
@next:  jsr chrget
        jsr is_end
        bne @item
        jmp eos         ; a trailing comma keeps the row
@nl:    jsr newline
        jmp next_stmt

; INPUT ["text",] V, ...: each variable is asked for in turn, with the text (or "? ") before it.
st_input:
        ldy TXTP+1      ; the statement's start, where a break at its prompt stops
        lda TXTP
        sbc #1
        sta ISTART
        tya
        sbc #0
        sta ISTART+1
        jsr chrgot
        cmp #'"'
        bne @var
        jsr prstr       ; "text", first: it stands in for the first "? "
        cmp #','
        jne syn
        jsr chrget
        jsr getvar
        stx VT
        jmp @read
@var:   jsr getvar
        stx VT
@ask:
@q:     ldx #M_QPROMPT
        jsr prmsg
@read:  inc QBRK
        jsr readline
        lda #0
        sta QBRK
        ldx #0
        stx ISNEG
        jsr skipsp
        cmp #'-'
        bne :+
        inc ISNEG
        inx
        jsr skipsp
:       stx XS
        jsr rddec
        cpx XS
        beq @bad        ; no digits
        jsr skipsp
        cmp #0
        bne @bad
        lda OVF
        bne @bad
        lda ACC+1
        and #$80
        beq @ok
        lda ISNEG       ; 32768 and above: only -32768 fits
        beq @bad
        lda ACC+1
        cmp #$80
        bne @bad
        lda ACC
        bne @bad
@ok:    lda ISNEG
        beq :+
        jsr neg_acc
:       ldx VT
        lda ACC
        sta VARLO,x     ; or-ok: a letter, $01-$1A
        lda ACC+1
        sta VARHI,x     ; or-ok: a letter, $01-$1A
        jsr chrgot
        cmp #','
        bne @done
        jsr chrget
        jmp @var
@done:  jmp eos
@bad:   ldx #M_BADNUM
        jsr prmsg
        jsr newline
        jmp @ask

; IF: the rest of the line runs when the value is not 0; THEN n jumps.
st_if:  jsr expr
        cmp #T_THEN
        jne syn
        jsr chrget
        ldx ACC
        bne @true
        ldx ACC+1
        beq skip_rest
@true:  cmp #T_NUM
        beq st_goto
        jmp exec_stmt

; Skips to the end of the line (REM, and IF when false). Number tokens carry two binary bytes.
skip_rest:
        cmp #0
        beq @eol
        cmp #T_NUM
        bne @one
        jsr chrget
        jsr chrget
@one:   jsr chrget
        jmp skip_rest
@eol:   jmp eol

st_goto:
        jsr target
go_lp:  ldy LP+1         ; on at the line's first token
        lda LP
        adc #3
        sta TXTP
        tya
        adc #0
        sta TXTP+1
        jsr chrgot
        jmp exec_stmt

st_gosub:
        ldx GOSP
        cpx #GOSUBS
        bcs @room
        ldx #M_GOSUBS
        jmp error
@room:  jsr target
        ldx GOSP
        lda TXTP        ; the end of this statement: RETURN goes on from there
        sta GSLO,x      ; or-ok: X < 8
        lda TXTP+1
        sta GSHI,x      ; or-ok: X < 8
        inc GOSP
        jmp go_lp

st_return:
        jsr need_end
        ldx GOSP
        beq @none
        dex
        stx GOSP
        lda GSLO,x      ; or-ok: X < 8
        sta TXTP
        lda GSHI,x      ; or-ok: X < 8
        sta TXTP+1
        jmp next_stmt
@none:  ldx #M_RET
        jmp error

; FOR V = a TO b [STEP s]: all three values first, so an error leaves V as it was.
st_for: jsr getvar
        stx LVAR
        cmp #'='
        jne syn
        jsr chrget
        jsr expr
        cmp #T_TO
        jne syn
        lda ACC
        sta U
        lda ACC+1
        sta U+1
        jsr chrget
        jsr expr
        sta TCH
        lda ACC         ; the limit, sign bit flipped
        sta V
        lda ACC+1
        adc #$80
        sta V+1
        lda #1
        sta ACC
        lda #0
        sta ACC+1
        lda TCH
        cmp #T_STEP
        bne @nostep
        jsr chrget
        jsr expr
        sta TCH
@nostep:
        jsr need_end
        ldx FORSP       ; a loop on the same variable ends here, with those inside it (but
@same:  cpx CFORSP      ; not below the loops a stopped program keeps for CONT)
        beq @push
        dex
        lda FVAR,x      ; or-ok: X < 8
        cmp LVAR
        bne @same
        stx FORSP
@push:  ldx FORSP
        cpx #FORS
        bcs @room
        ldx #M_FORS
        jmp error
@room:  lda LVAR
        sta FVAR,x      ; or-ok: X < 8
        tay
        lda U
        sta VARLO,y     ; or-ok: a letter, $01-$1A
        lda U+1
        sta VARHI,y     ; or-ok: a letter, $01-$1A
        lda V
        sta FLIMLO,x    ; or-ok: X < 8
        lda V+1
        sta FLIMHI,x    ; or-ok: X < 8
        lda ACC
        sta FSTEPLO,x   ; or-ok: X < 8
        lda ACC+1
        sta FSTEPHI,x   ; or-ok: X < 8
        lda TXTP
        sta FTXTLO,x    ; or-ok: X < 8
        lda TXTP+1
        sta FTXTHI,x    ; or-ok: X < 8
        inc FORSP
        lda TCH
        jmp eos
n_none: ldx #M_NEXT
        jmp error

; The loop variable back from V, sign bit restored (once on each path, to keep the carry).
.macro STORE_V
        ldy FVAR,x      ; or-ok: X < 8
        lda V
        sta VARLO,y     ; or-ok: a letter, $01-$1A
        lda V+1
        adc #$80
        sta VARHI,y     ; or-ok: a letter, $01-$1A
.endmacro

; NEXT: the variable plus the step, with its sign bit flipped, so that a carry out of the top
; means the count ran past 32767 (step up) or did not run below -32768 (step down).
st_next:
        cmp #$1B
        bcc @other      ; not a letter
        cmp #1
        bcs @alone      ; the end of the line
        tax
        jsr chrget
        cmp #0
        beq :+
        cmp #'.'
        jne syn
:       stx VT
        ldx FORSP
@find:  dex             ; C = 1 when X wraps from 0 to $FF: the stack holds no such loop
        bcs n_none
        lda FVAR,x      ; or-ok: X < 8
        cmp VT
        bne @find
        jmp @found
@other: cmp #'.'
        jne syn
@alone: ldx FORSP       ; NEXT alone: the innermost loop
        beq n_none
        dex
@found: ldy FVAR,x      ; or-ok: X < 8
        lda VARLO,y     ; or-ok: a letter, $01-$1A
        sta V
        lda VARHI,y     ; or-ok: a letter, $01-$1A
        adc #$80
        sta V+1
        lda FSTEPLO,x   ; or-ok: X < 8
        sta T
        lda FSTEPHI,x   ; or-ok: X < 8
        sta T+1
        ldy V+1
        lda V
        adc T
        sta V
        tya
        adc T+1
        sta V+1
        bcs @carry
        STORE_V
        lda T+1
        and #$80
        bne @stop       ; a step down ran below -32768
        ldy FLIMHI,x    ; going on while the variable <= the limit (or-ok: X < 8)
        lda FLIMLO,x    ; or-ok: X < 8
        sbc V
        tya
        sbc V+1
        bcs @stop
@cont:  lda FTXTLO,x    ; or-ok: X < 8
        sta TXTP
        lda FTXTHI,x    ; or-ok: X < 8
        sta TXTP+1
        inx
        stx FORSP
        jmp next_stmt
@carry: STORE_V
        lda T+1
        and #$80
        beq @stop       ; a step up ran past 32767
        lda FLIMLO,x    ; going on while the variable >= the limit (or-ok: X < 8)
        sta T
        lda FLIMHI,x    ; or-ok: X < 8
        sta T+1
        ldy V+1
        lda V
        sbc T
        tya
        sbc T+1
        bcc @cont
@stop:  stx FORSP
        jmp next_stmt

; RUN [n]: variables, loops and subroutines all start empty, also from inside a program.
st_run: jsr is_end
        bne @line
        jsr lp_first
        jmp @go
@line:  jsr expr
        jsr need_end
        jsr find_line
        bne @go
        jmp no_line
@go:    ldx #$FF
        txs
        lda #0
        sta FORSP
        sta GOSP
        jsr clear_vars  ; (and nothing to continue)
        jmp go_lp

; POKE a, v: the low byte of v goes to address a.
st_poke:
        jsr expr
        cmp #','
        jne syn
        lda ACC
        sta WRP
        lda ACC+1
        sta WRP+1
        jsr chrget
        jsr expr        ; (no expression writes through WRP)
        jsr need_end
        sta TCH
        lda ACC
        jsr wr
        lda TCH
        jmp eos

; CALL a: runs the machine code at a as a subroutine (it returns with RTS).
st_call:
        jsr expr
        jsr need_end
        lda ACC
        sta @jsr+1
        lda ACC+1
        sta @jsr+2
@jsr:   jsr $FFFF
        jmp next_stmt

st_stop:
        jsr need_end
        ldx #M_STOP
        jmp stopped

; CONT: on from where the program was stopped, if it was not edited since.
st_cont:
        jsr need_end
        ldy CONTP+1
        bne :+
        ldx #M_CONT
        jmp error
:       lda CONTP
        sta TXTP
        sty TXTP+1
        jsr no_cont
        jsr chrgot
        jsr is_end
        jeq eos         ; stopped by STOP: after it
        jmp exec_stmt   ; stopped by the quote key: at the statement

; LIST [a [, b]]: the program from line a (or the start) up to line b (or the end).
st_list:
        ldx #0
        stx ACC
        stx ACC+1
        dex
        stx V+1         ; the last line: above any unless given
        jsr is_end
        beq :+
        jsr expr
:       jsr find_line   ; (LP: where the listing starts; the last line's expression keeps it)
        jsr chrgot
        cmp #','
        bne @end
        jsr chrget
        jsr expr
        ldx ACC
        stx V
        ldx ACC+1
        stx V+1
@end:   jsr need_end
        jsr lp_head     ; (find_line leaves FLEN 0 when the number is not there)
@line:  beq @done
        ldy V+1         ; past the last line: done (line numbers compare unsigned)
        lda V
        cmp T
        tya
        sbc T+1
        bcs @done
        lda T
        sta ACC
        lda T+1
        sta ACC+1
        jsr list_line
        jsr newline
        jsr lp_next
        jmp @line
@done:  jsr chrgot
        jmp eos

; Lists line ACC, whose first token RDP is on (RDP ends past its $00). Keywords get a space
; before them and owe one after; numbers print unsigned, as they were typed.
list_line:
        jsr prunum
        lda #1
        sta PEND
@body:  jsr rd
        cmp #0
        beq @rts
        cmp #T_NUM
        beq @num
        cmp #T_FIRST
        bcs @char
        sta TOK         ; a keyword: a space before it, one owed after it
        lda #' '
        jsr putc
        ldx #0
        lda TOK
        sbc #T_FIRST-1  ; (CMP left C = 0) the keyword's place in the list, from 1
        tay
@kw:    dey
        beq @kwp
@kwskip:
        lda KW,x
        inx
        and #$80
        beq @kwskip
        jmp @kw
@kwp:   lda KW,x        ; the keyword, up to its last character (bit 7 set)
        and #$3F
        jsr putc
        lda KW,x
        inx
        and #$80
        beq @kwp
        lda #1
        sta PEND
        jmp @body
@num:   jsr rd
        sta ACC
        jsr rd
        sta ACC+1
        jsr @pend
        jsr prunum
        jmp @body
@char:  sta TOK
        jsr @pend
        lda TOK
        jsr putc
        jmp @body
@rts:   rts
@pend:  lda PEND
        beq :+
        lda #0
        sta PEND
        lda #' '
        jmp putc
:       rts

; An empty program: only the end, a line of length 0 (and number 0) that holds END.
do_new: lda #<(PROG+3)
        sta PROGEND
        lda #>(PROG+3)
        sta PROGEND+1
        lda #0
        sta PROG
        sta PROG+1
        sta PROG+2
        sta JUSED
        lda #T_END
        sta PROG+3
clear_vars:
        jsr clr_at
        ldx #$1A
        lda #0
:       sta VARLO,x     ; or-ok: a letter, $01-$1A
        sta VARHI,x     ; or-ok: a letter, $01-$1A
        dex
        bne :-
        rts


; A function's value: the one value after its token, at TXTP. A line of functions nests a call for
; each, so past the depth that the stack holds the line is refused.
f_arg:  tsx
        cpx #$D0
        bcs @deep       ; SP below $D0
        jsr chrget
        jmp unary
@deep:  ldx #M_MEM
        jmp error

; A function while a line is checked (CHK): its value is parsed, but nothing is read or drawn.
c_fn:   cmp #T_KEY
        beq @none
        cmp #T_FREE
        beq @none
        cmp #T_AT
        beq @arg
        cmp #T_ABS
        jcs syn         ; below the functions
        cmp #T_NOT+1
        jcc syn         ; above them
@arg:   jmp f_arg
@none:  jmp chrget

; The functions: AT i, KEY, ABS n, FREE.
fn_call:
        ldx CHK
        bne c_fn
        cmp #T_AT
        beq f_at
        cmp #T_KEY
        jeq f_key
        cmp #T_FREE
        beq f_free
        cmp #T_RND
        beq f_rnd
        cmp #T_PEEK
        beq f_peek
        cmp #T_NOT
        beq f_not
        cmp #T_ABS
        jne syn
        jsr f_arg
        tax
        jsr absacc      ; (-32768 stays -32768: every operation wraps)
        txa
        rts

; AT i: element i of the array.
f_at:   jsr f_arg
        jsr at_idx
        ldy #0
        lda (AP),y
        sta ACC
        iny
        lda (AP),y      ; or-ok: AP is even, Y = 1
        sta ACC+1
        lda TCH
        rts

f_free: jsr calc_free
        jmp chrget

; NOT n: 1 when n is 0, else 0.
f_not:  jsr f_arg
        ldx #0
        ldy ACC+1
        stx ACC+1       ; (a store leaves Z as the load set it)
        bne :+
        ldy ACC
        bne :+
        inx
:       stx ACC
        rts

; PEEK a: the byte at a, 0-255 (a read of the port takes a key, as any read of it does).
f_peek: jsr f_arg
        tax
        ldy #0
        lda (ACC),y     ; or-ok: Y = 0
        sta ACC
        sty ACC+1
        txa
        rts

; RND n: 0 to |n|-1 (n = 0: DIVISION BY ZERO). The seed steps as SEED * 25173 + 13849 (each
; wait for a key adds to it, so runs differ); its bytes are swapped before the remainder, since the
; high bits of such a sequence vary the most.
f_rnd:  jsr f_arg
        sta TCH
        ldx #3
@keep:  lda ACC,x       ; n and TL, $04-$07 (page zero: a plain sum)
        sta RSV,x
        dex
        bcc @keep       ; DEX sets C on its wrap from 0
        lda SEED
        sta TL
        lda SEED+1
        sta TL+1
        lda #<25173
        sta ACC
        lda #>25173
        sta ACC+1
        jsr mul16
        ldy ACC+1
        lda ACC
        adc #<13849
        sta SEED
        and #$7F
        sta TL+1
        tya
        adc #>13849
        sta SEED+1
        sta TL
        lda RSV
        sta ACC
        lda RSV+1
        sta ACC+1
        jsr div16
        lda RSV+2
        sta TL
        lda RSV+3
        sta TL+1
        lda RES
        sta ACC
        lda RES+1
        sta ACC+1
        lda TCH
        rts

; The array: element i is the word at LIMIT-2-2i, for every i whose element lies above the
; program's end, so the free memory holds FREE / 2 of them (FREE is LIMIT-1 - PROGEND). A run
; cannot change the program, so the size stays what it was at RUN.
; ACC = an index, A = the byte after it: AP = the element's address, or BAD INDEX. Keeps A.
at_idx: sta TCH
        lda ACC+1
        and #$C0
        bne @bad        ; negative, or past 16383
        jsr dbl_acc
        ldy #>(LIMIT-2)
        lda #<(LIMIT-2)
        sbc ACC
        sta AP
        tya
        sbc ACC+1
        sta AP+1
        ldy PROGEND+1
        lda PROGEND
        sbc AP
        tya
        sbc AP+1
        bcc @bad        ; no borrow: AP is not above PROGEND
        lda TCH
        rts
@bad:   ldx #M_BADIDX
        jmp error

; AT i = v: the index, then the value, then the store (AMIN follows the lowest element stored).
st_at:  jsr unary
        jsr at_idx
        cmp #'='
        jne syn
        lda AP
        sta AS
        lda AP+1
        sta AS+1
        jsr chrget
        jsr expr
        jsr need_end
        sta TCH
        ldy #0
        lda ACC
        sta (AS),y
        iny
        lda ACC+1
        sta (AS),y      ; or-ok: AS is even, Y = 1
        ldy AS+1
        lda AS
        cmp AMIN
        tya
        sbc AMIN+1
        bcc :+          ; AS is not below AMIN
        lda AS
        sta AMIN
        sty AMIN+1
:       lda TCH
        jmp eos

; Clears the array: zeros from AMIN up to LIMIT (RUN, NEW, and before a line is stored or
; deleted, since the program may grow over the elements).
clr_at: lda AMIN
        sta WRP
        lda AMIN+1
        sta WRP+1
@zero:  lda WRP+1
        cmp #>LIMIT     ; LIMIT is a page's start
        beq @done
        lda #0
        jsr wr
        jmp @zero
@done:  sta AMIN        ; A = 0: AMIN = LIMIT
        lda #>LIMIT
        sta AMIN+1
; Nothing to continue: a stopped program keeps no loops or subroutines. Returns A = 0.
no_cont:
        lda #0
        sta CONTP+1
        sta CFORSP
        sta CGOSP
        rts

; Doubles ACC or RES (C = the bit shifted out).
dbl_res:
        ldy RES+1
        lda RES
        adc RES
        sta RES
        tya
        adc RES+1
        sta RES+1
        rts
dbl_acc:
        ldy ACC+1
        lda ACC
        adc ACC
        sta ACC
        tya
        adc ACC+1
        sta ACC+1
e_rts:  rts


; ---------------------------------------------------------------------------------------------
; Expressions. Each level returns its value in ACC and the byte after it in A. There are no
; parentheses, so no level is ever entered again before it returns: each keeps its left operand
; in a page-zero word of its own.

; Comparisons: = <> < > <= >=, giving 1 or 0; then AND and OR, giving 1 or 0, AND first.
; A comparison that ends at a token goes to @tok, so an expression without AND or OR costs
; nothing more where it ends at '.' or the line's end.
expr:   jsr sum
@rel:   cmp #'<'
        bcs e_rts
        cmp #'>'+1
        bcc @tok
        tax
        lda RELTAB-'<',x
        sta EOP
        lda ACC
        sta EL
        lda ACC+1
        sta EL+1
        jsr chrget
        cmp #'<'
        bcs @right
        cmp #'>'+1
        bcc @right
        tax
        lda RELTAB-'<',x
        cmp EOP
        jeq syn         ; the same sign twice
        clc
        adc EOP
        sta EOP
        jsr chrget
@right: jsr sum
        lda EL+1        ; flip both sign bits, then compare unsigned
        adc #$80
        sta EL+1
        lda ACC+1
        adc #$80
        sta ACC+1
        lda EL
        cmp ACC
        bne @ne
        lda EL+1
        cmp ACC+1
        bne @ne
        lda EOP
        and #2
        jmp @res
@ne:    ldy EL+1
        lda EL
        sbc ACC
        tya
        sbc ACC+1
        bcs @lt
        lda EOP
        and #4
        jmp @res
@lt:    lda EOP
        and #1
@res:   beq :+
        lda #1
:       sta ACC
        lda #0
        sta ACC+1
        jsr chrgot
        jmp @rel
@tok:   cmp #T_THEN
        bcc l_rts
        cmp #T_AND
        bcs l_rts
; AND and OR (A is one of them): LOGIC - 1 is 1 when some AND chain so far was true, ANDV when the
; chain being read is true so far. An operand is read by expr, which comes back here at AND or OR.
logic:  ldx LOGIC       ; this is an operand: the loop below goes on with it
        bne l_rts
        inx
        stx LOGIC
        stx ANDV
@lval:  ldx ACC
        bne @lop
        ldx ACC+1
        bne @lop
        stx ANDV        ; (X = 0) a false operand
@lop:   cmp #T_AND
        beq @lnext
        ldx ANDV        ; OR or the end closes the chain
        beq :+
        inx
        stx LOGIC
:       cmp #T_OR
        bne @lend
        ldx #1
        stx ANDV
@lnext: jsr chrget
        jsr expr
        jmp @lval
@lend:  ldx LOGIC
        dex
        stx ACC
        ldx #0
        stx ACC+1
        stx LOGIC
l_rts:  rts

sum:    jsr term
@op:    cmp #'+'
        beq @add
        cmp #'-'
        beq @sub
        rts
@add:   lda ACC
        sta SL
        lda ACC+1
        sta SL+1
        jsr chrget
        jsr term
        tax
        ldy SL+1
        lda SL
        adc ACC
        sta ACC
        tya
        adc ACC+1
        sta ACC+1
        txa
        jmp @op
@sub:   lda ACC
        sta SL
        lda ACC+1
        sta SL+1
        jsr chrget
        jsr term
        tax
        ldy SL+1
        lda SL
        sbc ACC
        sta ACC
        tya
        sbc ACC+1
        sta ACC+1
        txa
        jmp @op

term:   jsr unary
@op:    cmp #'*'
        beq @mul
        cmp #'/'
        beq @div
        bcs @rts        ; below '/': not MOD either
        cmp #T_MOD
        beq @mod
@rts:   rts
; MOD: the remainder, with the dividend's sign.
@mod:   jsr @save
        jsr unary
        sta TCH
        lda TL+1
        sta ISNEG
        jsr div16
        lda RES
        sta ACC
        lda RES+1
        sta ACC+1
        lda ISNEG
        and #$80
        beq :+
        jsr neg_acc
:       lda TCH
        jmp @op
@mul:   lda ACC
        sta TL
        lda ACC+1
        sta TL+1
        jsr chrget
        jsr unary
        sta TCH
        jsr mul16
        lda TCH
        jmp @op
@div:   jsr @save
        jsr unary
        sta TCH
        jsr div16
        lda TCH
        jmp @op
@save:  lda ACC
        sta TL
        lda ACC+1
        sta TL+1
        jmp chrget

unary:  cmp #'-'
        beq u_neg
factor: cmp #$1B
        bcc @notvar     ; $1B and above: not a letter
        cmp #1
        jcs syn         ; $00, the end of the line
        tax
        lda VARLO,x     ; or-ok: a letter, $01-$1A
        sta ACC
        lda VARHI,x     ; or-ok: a letter, $01-$1A
        sta ACC+1
        jmp chrget
@notvar:
        cmp #T_NUM
        beq :+
        jmp fn_call
:       jsr chrget
        sta ACC
        jsr chrget
        sta ACC+1
        jmp chrget
u_neg:  ldy #0          ; count the signs rather than recurse: a line of them must not
@count: iny             ; overflow the stack
        jsr chrget
        cmp #'-'
        beq @count
        sty NEGC
        jsr factor
        tax
        lda NEGC
        and #1
        beq :+
        jsr neg_acc
:       txa
        rts

; KEY: the next key from the type-ahead, or -1; it never waits. Every statement starts with a
; look at the port that moves a waiting key into the type-ahead (and stops at the quote key), so
; KEY need not read the port itself.
f_key:  ldx #$FF        ; -1 unless a key waits
        txa
        ldy KHEAD
        cpy KTAIL
        beq @set
        jsr key_now     ; (keeps X)
        ldx #0
@set:   sta ACC
        stx ACC+1
        jmp chrget

; ACC = -ACC. Keeps X.
neg_acc:
        ldy #0
        lda #0
        sbc ACC
        sta ACC
        tya
        sbc ACC+1
        sta ACC+1
        rts

; TL = |ACC|, ACC = |TL|, SIGN counts the negative ones.
sgnprep:
        lda #0
        sta SIGN
        jsr absacc
        jsr swap
absacc: lda ACC+1
        and #$80
        beq :+
        inc SIGN
        jmp neg_acc
:       rts

swap:   ldx ACC
        ldy TL
        stx TL
        sty ACC
        ldx ACC+1
        ldy TL+1
        stx TL+1
        sty ACC+1
        rts

; ACC = TL * ACC, the low 16 bits, which do not depend on the signs. With a one-byte operand as
; the multiplier: below 8 it is added up, otherwise its 8 bits are taken from the top; two
; two-byte operands take 16 steps.
mul16:  lda ACC+1
        beq :+
        lda TL+1
        bne @gen
        jsr swap
:       lda ACC
        cmp #8
        bcc @gen8
        tax             ; below 8: add it up
        lda #0
        sta ACC
        sta ACC+1
        cpx #0
        beq @rts
@add:   ldy ACC+1
        lda ACC
        adc TL
        sta ACC
        tya
        adc TL+1
        sta ACC+1
        dex
        bne @add
@rts:   rts
@gen8:  sta ACC+1       ; the multiplier byte on top: 8 steps
        lda #0
        sta ACC
        ldx #8
        bne @go
@gen:   ldx #16
@go:    lda #0
        sta RES
        sta RES+1
@bit:   jsr dbl_res
        jsr dbl_acc     ; C = the multiplier's next bit
        bcc :+
        ldy RES+1
        lda RES
        adc TL
        sta RES
        tya
        adc TL+1
        sta RES+1
:       dex
        bne @bit
        lda RES
        sta ACC
        lda RES+1
        sta ACC+1
m_rts:  rts

fixsign:
        lda SIGN
        and #1
        beq :+
        jmp neg_acc
:       rts

; ACC = TL / ACC, truncated toward zero; RES = |TL| modulo |ACC|.
div16:  lda ACC
        bne @ok
        lda ACC+1
        bne @ok
        ldx CHK
        bne m_rts       ; only checking: no error
        ldx #M_DIV0
        jmp error
@ok:    jsr sgnprep     ; ACC = |dividend|, TL = |divisor|
        lda #0
        sta RES+1
        lda TL+1
        bne @wide
        ; A one-byte divisor (the usual case): long division a byte at a time, the remainder in
        ; one byte; a high byte below the divisor is the remainder as it stands.
        sta DIG
        lda ACC+1
        cmp TL
        bcs @hi0        ; below the divisor: no quotient byte, it is the remainder
        sta DV
        jsr div8
        lda DV
        sta ACC+1
        jmp @low
@hi0:   sta DIG
        lda #0
        sta ACC+1
@low:   lda ACC
        sta DV
        jsr div8
        lda DV
        sta ACC
        lda DIG
        sta RES
        jmp fixsign
@wide:  lda ACC+1       ; a two-byte divisor: the quotient is one byte, and the remainder
        sta RES         ; starts as the dividend's high byte; the low byte goes through DV
        lda ACC
        sta DV
        lda #$F8
        sta CNT
@bit:   ldy RES+1       ; RES:DV doubled, loaded first: a load clears C
        ldx RES
        lda DV
        adc DV
        sta DV
        txa
        adc RES
        sta RES
        tya
        adc RES+1
        sta RES+1
        tay
        lda RES
        sbc TL
        sta T
        tya
        sbc TL+1
        bcs :+          ; borrow: RES < divisor
        sta RES+1
        lda T
        sta RES
        inc DV          ; the quotient bit
:       inc CNT
        bne @bit
        lda DV
        sta ACC
        lda #0
        sta ACC+1
        jmp fixsign

; DV = (DIG * 256 + DV) / TL and DIG = the remainder, for TL below 256 and DIG below TL. Each
; step doubles DIG:DV; the quotient bits take the places DV's bits leave.
div8:   lda #$F8
        sta CNT
@bit:   ldx DIG
        lda DV
        adc DV          ; (LDA cleared C) C = DV's top bit
        sta DV
        txa
        adc DIG         ; the remainder doubled, that bit shifted in
        bcs @over       ; past 255: certainly above the divisor
        cmp TL
        bcs @keep       ; below the divisor: quotient bit 0
        sbc TL          ; CMP left C = 0
        inc DV
@keep:  sta DIG
        inc CNT
        bne @bit
        rts
@over:  clc
        sbc TL
        inc DV
        jmp @keep


; ---------------------------------------------------------------------------------------------
; Output.

; Prints ACC as a signed number.
prnum:  lda ACC+1
        and #$80
        beq prunum
        lda #'-'
        jsr putc
        jsr neg_acc

; Prints ACC as an unsigned number: the digits come last first, from short divisions by 10.
prunum: lda #10
        sta TL
        ldy #0
@div:   lda #0
        sta DIG
        lda ACC+1
        sta DV
        jsr div8
        lda DV
        sta ACC+1
        lda ACC
        sta DV
        jsr div8
        lda DV
        sta ACC
        lda DIG
        sta DIGS,y      ; or-ok: Y < 5, and DIGS starts a block of 8
        iny
        lda ACC
        bne @div
        lda ACC+1
        bne @div
@out:   dey
        lda DIGS,y      ; or-ok: Y < 5
        adc #'0'        ; (DEY cleared C)
        jsr putc
        cpy #0
        bne @out
        rts

; ---------------------------------------------------------------------------------------------
; Line entry, continued: more checks, and the listing's length.

c_for2: jsr c_var
        cmp #'='
        jne syn
        jsr chrget
        jsr expr
        cmp #T_TO
        jne syn
        jsr chrget
        jsr expr
        cmp #T_STEP
        jne c_end
        jsr chrget
        jmp c_expre

; PRINT: strings and expressions, each but the last followed by ','; a trailing ',' is allowed.
c_print2:
        jsr is_end
        jeq c_end
@item:  cmp #'"'
        bne @expr
        jsr c_str
        jmp @sep
@expr:  jsr expr
@sep:   cmp #','
        jne c_end
        jsr chrget
        jsr is_end
        bne @item
        jeq c_end

; INPUT ["text",] V, V, ...
c_input2:
        cmp #'"'
        bne @var
        jsr c_str
        cmp #','
        jne syn
@next:  jsr chrget
@var:   jsr c_var
        cmp #','
        beq @next
        jmp c_end


; A number token: A = the byte after its value.
c_num:  jsr chrget
        jsr chrget
        jmp chrget

; A numbered line with statements is stored only when its listing fits a typed line (MAXIN keys),
; so that what LIST prints can be typed back: the line is listed into SINK, counting.
measure:
        lda CBUF+3
        beq @rts        ; a number alone: nothing stored
        lda CBUF+1
        sta ACC
        lda CBUF+2
        sta ACC+1
        lda #<(CBUF+3)
        sta RDP
        lda #>CBUF
        sta RDP+1
        lda #0
        sta LLEN
        sta PUTHI       ; putc writes to SINK
        jsr list_line
        lda #>PORT_S
        sta PUTHI
        lda #0
        sta COL
        lda LLEN
        cmp #MAXIN+1
        bcs @rts        ; below MAXIN+1
        ldx #M_LONG
        jmp report
@rts:   rts

; The program text starts right after the code.
PROG:
        .assert LIMIT - PROG - 4 >= 3000, error, "fewer than 3000 bytes would be free after NEW"
