#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz target into fuzz/corpus/ (run by hand; the files are kept).

Each seed is: one byte k, k key bytes as a terminal sends them, then the program image. The
images are written out here with their assembly beside the bytes; they reach the corners where
this machine's addressing and stack could leave its arrays.
"""
import pathlib
import sys

IMAGE_SIZE = 3584
CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
IMAGES = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else None  # build/programs, optional


def seed(name, keys, image):
    assert len(keys) < 256
    (CORPUS / name).write_bytes(bytes([len(keys)]) + keys + bytes(image))


def main():
    CORPUS.mkdir(exist_ok=True)
    seed("stack_runaway", b"", [
        0x20, 0x00, 0x00,        # $0000 JSR $0000: pushes forever, SP runs down through $0000
    ])
    seed("return_from_nowhere", b"", [
        0x68, 0x68,              # PLA, PLA: pull from above $0F00
        0x28,                    # PLP: flags from whatever is there
        0x60,                    # RTS to an address made of zeros and fill
    ])
    seed("zero_page_x_no_wrap", b"", [
        0xA2, 0xFF,              # LDX #$FF
        0xB5, 0xFF,              # LDA $FF,X   -> $01FE, not $00FE
        0x95, 0xFF,              # STA $FF,X
        0xB4, 0xFF,              # LDY $FF,X
        0x94, 0xFF,              # STY $FF,X
        0xF6, 0xFF,              # INC $FF,X
        0x4C, 0x02, 0x00,        # JMP $0002
    ])
    seed("indirect_pointer_at_ff", b"a", [
        0xA9, 0xFF, 0x85, 0xFF,  # LDA #$FF / STA $FF    pointer low byte at $00FF
        0xA9, 0xBF, 0x8D, 0x00, 0x01,  # LDA #$BF / STA $0100  high byte at $0100: $BFFF
        0xA0, 0xFF,              # LDY #$FF
        0xB1, 0xFF,              # LDA ($FF),Y -> port read ($BFFF OR $FF)
        0x91, 0xFF,              # STA ($FF),Y -> display
        0x4C, 0x0B, 0x00,        # JMP $000B
    ])
    seed("mirror_and_empty_region", b"", [
        0xA2, 0xFF, 0xA0, 0xFF,  # LDX #$FF / LDY #$FF
        0x8D, 0xFF, 0x3F,        # STA $3FFF      mirror of $1FFF
        0x9D, 0x00, 0x20,        # STA $2000,X    $20FF
        0x99, 0x00, 0x7F,        # STA $7F00,Y    empty region: dropped
        0xBD, 0x00, 0x40,        # LDA $4000,X    empty region: 0
        0xEE, 0x00, 0x80,        # INC $8000      port: read, display, read
        0x4C, 0x1F, 0x00,        # JMP $1FFF -> runs ram's last byte, operands at $2000 = $0000
    ])
    seed("display_flood", b"", [
        0xA9, 0x01,              # LDA #$01
        0x8D, 0x00, 0x80,        # STA $8000   character
        0x8D, 0x00, 0xC0,        # STA $C000   same port
        0xA9, 0xBF, 0x8D, 0xFF, 0xFF,  # LDA #$BF / STA $FFFF  code outside charset
        0xA9, 0xC0, 0x8D, 0x00, 0x80,  # LDA #$C0 / STA $8000  newline
        0x4C, 0x00, 0x00,        # JMP $0000
    ])
    seed("arithmetic_edges", b"", [
        0x38, 0xA9, 0x00, 0xE9, 0xFF,  # SEC / LDA #0 / SBC #$FF
        0x69, 0xFF, 0x69, 0xFF,        # ADC #$FF twice
        0xC9, 0x80, 0xE0, 0x00, 0xC0, 0xFF,  # CMP #$80 / CPX #0 / CPY #$FF
        0x08, 0x28,                    # PHP / PLP
        0xD0, 0xEE,                    # BNE back
        0x90, 0xEC,                    # BCC back
    ])
    seed("every_opcode_once", b"", list(range(1, 255)))
    paste = b"10 a\x1b[200~20 print 'x'\r\n30 goto 10\n\x1b[201~\x1b[2~\x1bq."
    if IMAGES:
        seed("key_echo_with_paste", paste, (IMAGES / "key_echo.bin").read_bytes())
        seed("demo_with_keys", b"hello, world\r=<>+-*/", (IMAGES / "demo.bin").read_bytes())
        # Full-size images (3584 bytes, the BASIC padded with halts) so that mutations reach
        # every byte of the image; the keys mix typed keys, escape sequences and a pasted listing.
        basic = (IMAGES / "basic.bin").read_bytes()
        basic += bytes([0xFF]) * (IMAGE_SIZE - len(basic))
        listing = (b"10 \x1b[3~a=1\r\x1bOP\x1b[1;5A\x1b[200~20 PRINT \"A\", A\r\n"
                   b"30 GOTO 20\n\x1b[201~\x1bxlist\rrun\r")
        seed("basic_listing", listing, basic)
        seed("basic_keys", b"print 1+2*3\rbye\r", basic)


main()
