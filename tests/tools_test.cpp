// The program-writing tools, run as programs: the opcode check behind every assembled image and
// its OR-trap warning, tavi3-dis and tavi3-trace (golden outputs in tests/golden/,
// TAVI3_UPDATE_GOLDEN=1 rewrites them) with the porting warnings of --warn, every tool's command
// line, the ZEROPAGE segment of tavi3.cfg, and opcode_map against the assembler's own encoding.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "golden.h"
#include "processor/opcode_map.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

ToolRun run(const std::string& command, const fs::path& folder) {
    const e2e::Finished finished = e2e::run_to_end(folder, {"/bin/sh", "-c", command});
    return {e2e::exit_code(finished.status), finished.out, finished.err};
}

// Assembles and checks `name`.s in `folder` exactly as the build does its programs.
ToolRun assemble(const fs::path& folder, const std::string& name, const std::string& source) {
    write_text_file(folder / (name + ".s"), source);
    const std::string command = std::string(TAVI3_CA65) + " -g -I " + quote(TAVI3_PROGRAMS_SOURCE_DIR) + " -o " +
                                name + ".o " + name + ".s && " + TAVI3_LD65 + " -C " +
                                quote(std::string(TAVI3_PROGRAMS_SOURCE_DIR) + "/tavi3.cfg") + " --dbgfile " +
                                name + ".dbg -o " + name + ".bin " + name + ".o && " + TAVI3_CHECK + " " + name +
                                ".dbg " + name + ".bin";
    return run(command, folder);
}

// ---- The opcode check ----------------------------------------------------------------------------

struct Refused {
    const char* source_line;
    const char* message;
};

// Each case is line 3 of a small program; the message names that line.
const Refused refused_cases[] = {
    {"pha", "PHA does nothing on this machine"},
    {"pla", "PLA does nothing on this machine"},
    {"ora #$01", "ORA does nothing on this machine"},
    {"lsr a", "LSR does nothing on this machine"},
    {"dec $10", "DEC does nothing on this machine"},
    {"bpl *", "BPL does nothing on this machine"},
    {"lda ($10,x)", "LDA (zp,X) does nothing on this machine (LDA works with #, zp, zp,X, abs, abs,X, abs,Y, (zp),Y)"},
    {"sty $10,x", "STY zp,X does nothing on this machine (STY works with zp, abs)"},
    {"stx $10,y", "STX zp,Y does nothing on this machine (STX works with zp, abs)"},
    {"adc $1234,x", "ADC abs,X does nothing on this machine (ADC works with #, zp, abs)"},
    {"inc $10,x", "INC zp,X does nothing on this machine (INC works with zp, abs)"},
    {"and $10", "AND zp does nothing on this machine (AND works with #)"},
    {"jmp ($1234)", "JMP (abs) does nothing on this machine (JMP works with abs)"},
    {"cmp ($10,x)", "CMP (zp,X) does nothing on this machine"},
};

TEST(OpcodeCheck, RefusesWhatTheMachineDoesNotCarryOutNamingFileAndLine) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    for (const Refused& c : refused_cases) {
        SCOPED_TRACE(c.source_line);
        const ToolRun result = assemble(folder, "refused", std::string("        .include \"tavi3.inc\"\nstart:  lda #1\n        ") +
                                                           c.source_line + "\n        brk\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(std::string("refused.s:3: ") + c.message), std::string::npos) << result.err;
    }
}

TEST(OpcodeCheck, AcceptsCarriedOutInstructionsNopBrkAndAnyData) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    const char* accepted[] = {
        "lda $10,y ; or-ok",      // no LDA zp,Y: ca65 takes LDA abs,Y, which the machine carries out
        "ldx $10,y",              // LDX zp,Y
        "lda ($10),y",
        "cmp $1200,x",
        "nop",                    // a no-op, as on the 6502
        "brk",                    // the halt
        ".byte $48, $09, $01",    // PHA, ORA #1 as data
        ".word $4848",
        ".res 3, $68",
        ".repeat 2\n        inx\n        .endrepeat",
        "PRINT_TEXT \"OK\"",
        "WAIT_KEY",
        "BLT start",
        ".macro STR s\n        jsr start\n        .byte s, $48\n.endmacro\n        STR \"AB\"",  // code and data
    };
    for (const char* line : accepted) {
        SCOPED_TRACE(line);
        const ToolRun result = assemble(folder, "accepted", std::string("        .include \"tavi3.inc\"\nstart:  lda #1\n        ") +
                                                            line + "\n        brk\n");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }
}

TEST(OpcodeCheck, FindsInstructionsInsideMacrosAndRepeats) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    const ToolRun result = assemble(folder, "nested",
                                "        .include \"tavi3.inc\"\n"  // 1
                                ".macro SAVE\n"                      // 2
                                "        pha\n"                      // 3
                                ".endmacro\n"                        // 4
                                ".macro TWICE ins\n"                 // 5
                                "        ins\n"                      // 6
                                "        ins\n"                      // 7
                                ".endmacro\n"                        // 8
                                "start:  SAVE\n"                     // 9
                                "        TWICE rol\n"                // 10
                                "        .repeat 2\n"                // 11
                                "        clv\n"                      // 12
                                "        .endrepeat\n"               // 13
                                "        brk\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "nested.s:9: PHA does nothing on this machine [macro line nested.s:3]\n"
              "nested.s:10: ROL does nothing on this machine [macro line nested.s:6]\n"
              "nested.s:10: ROL does nothing on this machine [macro line nested.s:7]\n"
              "nested.s:12: CLV does nothing on this machine\n"
              "nested.s:12: CLV does nothing on this machine\n");
}

// Assembled without -g the debug file maps no byte to a line: the check must not pass silently.
TEST(OpcodeCheck, WithoutLineInformationItFailsInsteadOfPassing) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    write_text_file(folder / "plain.s", "        pha\n");
    const ToolRun result = run(std::string(TAVI3_CA65) + " -o plain.o plain.s && " + TAVI3_LD65 + " -C " +
                                   quote(std::string(TAVI3_PROGRAMS_SOURCE_DIR) + "/tavi3.cfg") +
                                   " --dbgfile plain.dbg -o plain.bin plain.o && " + TAVI3_CHECK + " plain.dbg plain.bin",
                               folder);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("assemble with ca65 -g"), std::string::npos) << result.err;
}

// ---- The OR trap warning ------------------------------------------------------------------------

const char* const or_advice = " (start the table on a boundary of its size with .align, or end the line with \"; or-ok\")";

struct OrTrapCase {
    const char* source_line;  // line 2 of a small program
    const char* warning;      // what follows "trap.s:2: warning: ", or nullptr for none
};

const OrTrapCase or_trap_cases[] = {
    {"lda $1230,y", "LDA $1230,Y merges Y into $30 by OR: $1230 + Y holds for Y below $10, not for every Y above"},
    {"sta $1201,x", "STA $1201,X merges X into $01 by OR: $1201 + X holds for X = $00, not for every X above"},
    {"ldx $1280,y", "LDX $1280,Y merges Y into $80 by OR: $1280 + Y holds for Y below $80, not for every Y above"},
    {"ldy $12FF,x", "LDY $12FF,X merges X into $FF by OR: $12FF + X holds for X = $00, not for every X above"},
    {"lda $1200,x", nullptr},                    // a base ending in $00: OR is the sum for any X
    {"lda $1230,y ; or-ok: Y < $10", nullptr},   // silenced on purpose
    {"lda $1230,y ; Y stays small, OR-OK", nullptr},
    {"lda $1230,y ; ok", "LDA $1230,Y merges Y into $30 by OR: $1230 + Y holds for Y below $10, not for every Y above"},
    {"lda $30,x", nullptr},                      // zp,X adds (it only fails to wrap)
    {"lda ($30),y", nullptr},                    // the pointer is not known before the run
};

TEST(OrTrapWarning, NamesTheLineAndTheIndexesThatStillAddUnlessSilenced) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    for (const OrTrapCase& c : or_trap_cases) {
        SCOPED_TRACE(c.source_line);
        const ToolRun result =
            assemble(folder, "trap", std::string("start:  lda #1\n        ") + c.source_line + "\n        brk\n");
        EXPECT_EQ(result.status, 0) << "a warning never fails the check";
        EXPECT_EQ(result.err, c.warning ? std::string("trap.s:2: warning: ") + c.warning + or_advice + "\n" : "");
    }
}

TEST(OrTrapWarning, FollowsMacrosAndAcceptsAnAlignedTable) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    const ToolRun result = assemble(folder, "tables",
                                    ".macro LOOKUP table\n"        // 1
                                    "        lda table,x\n"        // 2
                                    ".endmacro\n"                  // 3
                                    ".macro LOOKUP_ANY table\n"    // 4
                                    "        lda table,x ; or-ok\n"  // 5: every use silenced
                                    ".endmacro\n"                  // 6
                                    "start:  ldx #0\n"             // 7
                                    "        LOOKUP text\n"        // 8: warned, with the macro line
                                    "        LOOKUP_ANY text\n"    // 9
                                    "        LOOKUP text ; or-ok\n"  // 10: silenced where it is used
                                    "        lda aligned,x\n"      // 11: $0100
                                    "        brk\n"                // 12
                                    "text:   .byte 1, 2, 3\n"      // 13: at $000F
                                    "        .align 256\n"         // 14
                                    "aligned: .byte 4, 5\n");      // 15
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, std::string("tables.s:8: warning: LDA $000F,X merges X into $0F by OR: $000F + X holds for "
                                      "X = $00, not for every X above") +
                              or_advice + " [macro line tables.s:2]\n");
}

// A debug file and an image from different links: one message, not an error for every byte that
// happens to look like a refused opcode.
TEST(OpcodeCheck, RefusesADebugFileAndAnImageThatDoNotBelongTogether) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    ASSERT_EQ(assemble(folder, "first", "        lda #1\n        ldx #2\n        brk\n").status, 0);  // 5 bytes
    ASSERT_EQ(assemble(folder, "same", "        lda $1234\n        inx\n        brk\n").status, 0);  // 5 bytes
    write_text_file(folder / "refused.bin", std::string(40, '\x48'));                                     // 40 PHA

    const ToolRun sizes = run(std::string(TAVI3_CHECK) + " first.dbg refused.bin", folder);
    EXPECT_EQ(sizes.status, 2);
    EXPECT_EQ(sizes.err, "tavi3-check: first.dbg and refused.bin do not belong together: the debug file describes a "
                         "5-byte image, the image has 40 bytes (both must come from one ld65 run)\n");

    // Same size: the first instruction's opcode ($AD, 3 bytes) cannot be what ca65 wrote in 2.
    const ToolRun bytes = run(std::string(TAVI3_CHECK) + " first.dbg same.bin", folder);
    EXPECT_EQ(bytes.status, 2);
    EXPECT_EQ(bytes.err, "tavi3-check: first.dbg and same.bin do not belong together: first.s:1 assembled to 2 bytes, "
                         "but the image has opcode $AD there, which takes 3 (both must come from one ld65 run)\n");
}

// The debug file names the sources relative to where ca65 ran; elsewhere the check cannot tell
// data from code and says so rather than refusing every .byte.
TEST(OpcodeCheck, RunElsewhereItSaysItCannotReadTheSource) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    ASSERT_EQ(assemble(folder, "data", "        lda #1\n        .byte $48, $68\n        brk\n").status, 0);
    fs::create_directories(folder / "elsewhere");
    const ToolRun result = run(std::string(TAVI3_CHECK) + " ../data.dbg ../data.bin", folder / "elsewhere");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tavi3-check: cannot read data.s, named by ../data.dbg: run the check in the folder where "
                          "ca65 ran\n");
}

// ---- opcode_map against the assembler -------------------------------------------------------------

std::string operand_for(AddressingMode mode) {
    switch (mode) {
        case AddressingMode::implied: return "";
        case AddressingMode::accumulator: return " a";
        case AddressingMode::immediate: return " #$12";
        case AddressingMode::zp: return " $12";
        case AddressingMode::zpx: return " $12,x";
        case AddressingMode::zpy: return " $12,y";
        case AddressingMode::abs: return " $1234";
        case AddressingMode::absx: return " $1234,x";
        case AddressingMode::absy: return " $1234,y";
        case AddressingMode::indirect: return " ($1234)";
        case AddressingMode::indx: return " ($12,x)";
        case AddressingMode::indy: return " ($12),y";
        case AddressingMode::relative: return " *";
    }
    return "";
}

// Every documented opcode written as its mnemonic and mode: ca65 must encode it as that very
// opcode with that length. (Assembled without the check: most of them are refused.)
TEST(OpcodeMap, MnemonicModeAndLengthAreTheAssemblersEncoding) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    std::string source = "        .setcpu \"6502\"\n";
    for (const OpcodeEntry& info : opcode_map) {
        if (info.kind != OpcodeKind::empty) {
            source += std::string("        ") + info.mnemonic + operand_for(info.mode) + "\n";
        }
    }
    write_text_file(folder / "all.s", source);
    const ToolRun result = run(std::string(TAVI3_CA65) + " -o all.o all.s && " + TAVI3_LD65 + " -C " +
                               quote(std::string(TAVI3_PROGRAMS_SOURCE_DIR) + "/tavi3.cfg") + " -o all.bin all.o",
                           folder);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string image = read_text_file(folder / "all.bin");
    std::size_t at = 0;
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        if (opcode_map[opcode].kind == OpcodeKind::empty) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << opcode_map[opcode].mnemonic << operand_for(opcode_map[opcode].mode));
        ASSERT_LT(at, image.size());
        EXPECT_EQ(static_cast<uint8_t>(image[at]), opcode);
        at += opcode_length(static_cast<uint8_t>(opcode));
    }
    EXPECT_EQ(at, image.size());
}

// ---- tavi3-dis and tavi3-trace ----------------------------------------------------------------------

const std::string tour_image = std::string(TAVI3_IMAGES_DIR) + "/tour.bin";
const std::string demo_image = std::string(TAVI3_IMAGES_DIR) + "/demo.bin";
const std::string hello_image = std::string(TAVI3_IMAGES_DIR) + "/hello.bin";

TEST(Disassembler, ListsTheTourAsTheMachineRunsIt) {
    const ToolRun result = run(std::string(TAVI3_DIS) + " " + tour_image, e2e::WorkFolder().path);
    EXPECT_EQ(result.status, 0) << result.err;
    expect_golden(result.out, "tour.dis");
}

TEST(Disassembler, ListsARangeFromTheImageAsLoaded) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    write_text_file(folder / "short.bin", std::string("\x09\xA9\x05\x6C\x00", 5));  // ORA #, LDA #$05, JMP (...)
    const ToolRun result = run(std::string(TAVI3_DIS) + " short.bin 0000 0005", folder);
    EXPECT_EQ(result.status, 0) << result.err;
    // Past the file the loader's $FF fill: the operand bytes of JMP are not there to list.
    EXPECT_EQ(result.out,
              "0000  09        ORA         ; no-op (6502: ORA #, 2 bytes)\n"
              "0001  A9 05     LDA #$05\n"
              "0003  6C        JMP         ; no-op (6502: JMP (abs), 3 bytes)\n"
              "0004  00        BRK         ; halt\n"
              "0005  FF        .byte $FF   ; halt\n");
    EXPECT_EQ(run(std::string(TAVI3_DIS) + " short.bin 0000 10000", folder).status, 2);
}

TEST(Tracer, TracesEveryStepWithItsBusAccessesUpToTheEndLine) {
    const ToolRun result = run(std::string(TAVI3_TRACE) + " " + tour_image + " --keys ab", e2e::WorkFolder().path);
    EXPECT_EQ(result.status, 0) << result.err;
    expect_golden(result.out, "tour.trace");
}

TEST(Tracer, StartsAtAGivenPcAndStopsAtTheStepLimit) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    const ToolRun from = run(std::string(TAVI3_TRACE) + " " + tour_image + " --keys ab --from 0042", folder);
    EXPECT_EQ(from.status, 0);
    EXPECT_EQ(from.out.substr(0, from.out.find('\n')).substr(0, 24), "0042  AD 00 80  LDA $800");
    EXPECT_EQ(std::count(from.out.begin(), from.out.end(), '\n'), 3);  // LDA, STA, the end line

    const ToolRun limited = run(std::string(TAVI3_TRACE) + " " + tour_image + " --steps 3", folder);
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(std::count(limited.out.begin(), limited.out.end(), '\n'), 4);
    EXPECT_NE(limited.out.find("Stopped at $0006 after 3 steps\n"), std::string::npos) << limited.out;
}

// ---- Porting warnings (tavi3-trace --warn) ---------------------------------------------------------

struct WarnCase {
    const char* name;
    const char* source;
    const char* warnings;  // standard error of --warn --display: every warning, in order
};

// Each program halts; the addresses in the comments are where ca65 puts each instruction.
const WarnCase warn_cases[] = {
    {"abs_x_by_or",
     "        ldx #$20\n"           // 0000
     "        lda $10F0,x\n"        // 0002
     "        brk\n",
     "0002  warning: index merged by OR: $10F0 OR $20 = $10F0 (6502: $10F0 + $20 = $1110)\n"},
    {"abs_y_past_ffff",
     "        ldy #$01\n"           // 0000
     "        lda $FFFF,y\n"        // 0002
     "        brk\n",
     "0002  warning: index merged by OR: $FFFF OR $01 = $FFFF (6502: $FFFF + $01 = $0000)\n"},
    {"indirect_y_by_or",
     "        .zeropage\n"
     "ptr:    .res 2\n"             // $000D, after the image
     "        .code\n"
     "        lda #$F0\n"           // 0000
     "        sta ptr\n"            // 0002
     "        lda #$12\n"           // 0004
     "        sta ptr+1\n"          // 0006
     "        ldy #$20\n"           // 0008
     "        lda (ptr),y\n"        // 000A
     "        brk\n",
     "000A  warning: index merged by OR: pointer $12F0 OR $20 = $12F0 (6502: $12F0 + $20 = $1310)\n"},
    {"pointer_at_ff",               // $00FF holds the loader's $FF, $0000 the first opcode ($A9)
     "        lda #$12\n"           // 0000
     "        sta $0100\n"          // 0002
     "        ldy #$00\n"           // 0005
     "        lda ($FF),y\n"        // 0007
     "        brk\n",
     "0007  warning: pointer at $FF: high byte $12 from $0100 (6502: $A9 from $0000)\n"},
    {"zp_x_past_ff",
     "        ldx #$20\n"           // 0000
     "        lda $F0,x\n"          // 0002
     "        brk\n",
     "0002  warning: zero page not wrapped: $F0 + $20 = $0110 (6502: $0010)\n"},
    {"zp_y_past_ff",
     "        ldy #$11\n"           // 0000
     "        ldx $F0,y\n"          // 0002
     "        brk\n",
     "0002  warning: zero page not wrapped: $F0 + $11 = $0101 (6502: $0001)\n"},
    {"no_op_with_operand",
     "        .byte $09, $EA\n"     // 0000 ORA #$EA: one byte, then $EA runs as NOP
     "        brk\n",
     "0000  warning: no-op: ORA # takes one byte here and $EA after it runs as an opcode (6502: 2 bytes)\n"},
    {"one_byte_no_op",
     "        .byte $48\n"          // 0000 PHA
     "        brk\n",
     "0000  warning: no-op: PHA does nothing on this machine\n"},
    {"empty_opcode",
     "        .byte $02\n"          // 0000
     "        brk\n",
     "0000  warning: empty opcode $02: one byte that does nothing\n"},
    {"operand_as_opcode",
     "start:  ldy #$00\n"           // 0000
     "again:  lda #$C8\n"           // 0002 its operand $C8 is INY
     "        cpy #$00\n"           // 0004
     "        bne done\n"           // 0006 taken the second time
     "        jmp again+1\n"        // 0008 into the operand
     "done:   brk\n",
     "0003  warning: operand byte run as an opcode: $0003 is an operand of the instruction at $0002\n"},
    {"halt_on_an_operand",
     "        lda #$00\n"           // 0000
     "        jmp $0001\n",         // 0002: the $00 operand halts the machine
     "0001  warning: operand byte run as an opcode: $0001 is an operand of the instruction at $0000\n"},
    {"rewritten_operand_is_new_code",  // code that writes an opcode over an operand means it
     "start:  lda #$EA\n"           // 0000
     "        cpx #$00\n"           // 0002
     "        bne done\n"           // 0004 taken after the INX
     "        lda #$E8\n"           // 0006
     "        sta start+1\n"        // 0008 $0001 = INX
     "        jmp start+1\n"        // 000B
     "done:   brk\n",
     ""},
    {"same_as_the_6502",
     "        nop\n"                // one byte on the 6502 as well
     "        ldx #$0F\n"
     "        lda $F0,x\n"          // $00FF: still page zero
     "        ldy #$05\n"
     "        lda $1230,y ; or-ok\n"  // $30 OR $05 = $35, the sum
     "        ldx #$20\n"
     "        sta $1200,x\n"
     "        lda #$00\n"
     "        sta $80\n"
     "        lda #$12\n"
     "        sta $81\n"
     "        lda ($80),y\n"        // $1200 OR $05 = $1205, the sum
     "        brk\n",
     ""},
};

TEST(PortingWarnings, FlagEachStepWhereTheMachinePartsFromThe6502) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    for (const WarnCase& c : warn_cases) {
        SCOPED_TRACE(c.name);
        const ToolRun assembled = assemble(folder, c.name, c.source);
        ASSERT_EQ(assembled.status, 0) << assembled.err;
        const std::string image = std::string(c.name) + ".bin";
        const ToolRun result = run(std::string(TAVI3_TRACE) + " " + image + " --warn --display", folder);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.starts_with("End $")) << result.out;
        EXPECT_EQ(result.err, c.warnings);
    }
}

// In a trace the warning follows its step's line; without --warn there is none.
TEST(PortingWarnings, FollowTheirStepInTheTraceOnlyWhenAskedFor) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    const WarnCase& c = warn_cases[9];
    ASSERT_STREQ(c.name, "operand_as_opcode");
    ASSERT_EQ(assemble(folder, c.name, c.source).status, 0);
    const std::string command = std::string(TAVI3_TRACE) + " operand_as_opcode.bin";
    const ToolRun warned = run(command + " --warn", folder);
    EXPECT_EQ(warned.status, 0);
    const std::size_t step = warned.out.find("\n0003  C8        INY ");
    ASSERT_NE(step, std::string::npos) << warned.out;
    const std::size_t next = warned.out.find('\n', step + 1) + 1;
    EXPECT_EQ(warned.out.substr(next, warned.out.find('\n', next) + 1 - next), c.warnings);

    const ToolRun plain = run(command, folder);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out.find("warning"), std::string::npos);
    EXPECT_EQ(warned.out.size(), plain.out.size() + std::strlen(c.warnings));
}

// ---- The tools' command lines ---------------------------------------------------------------------

struct BadCommandLine {
    const char* arguments;
    const char* message;  // the first line of standard error
};

// The tour halts after 55 steps: a value read loosely would trace it and end with status 0.
TEST(Tracer, RefusesBadNumbersAndOptionsWithExitStatus2) {
    const BadCommandLine cases[] = {
        {"--steps -5", "tavi3-trace: --steps takes a number of steps (digits only), not '-5'"},
        {"--steps +5", "tavi3-trace: --steps takes a number of steps (digits only), not '+5'"},
        {"--steps 1e3", "tavi3-trace: --steps takes a number of steps (digits only), not '1e3'"},
        {"--steps ' 5'", "tavi3-trace: --steps takes a number of steps (digits only), not ' 5'"},
        {"--steps=", "tavi3-trace: --steps takes a number of steps (digits only), not ''"},
        {"--steps 18446744073709551616", "tavi3-trace: --steps takes a number of steps (digits only), not '18446744073709551616'"},
        {"--steps", "tavi3-trace: --steps needs a value"},
        {"--from 10000", "tavi3-trace: --from takes an address from 0000 to FFFF in hex, not '10000'"},
        {"--from -1", "tavi3-trace: --from takes an address from 0000 to FFFF in hex, not '-1'"},
        {"--from '$'", "tavi3-trace: --from takes an address from 0000 to FFFF in hex, not '$'"},
        {"--from 0x", "tavi3-trace: --from takes an address from 0000 to FFFF in hex, not '0x'"},
        {"--warn=1", "tavi3-trace: --warn takes no value"},
        {"--stpes 5", "tavi3-trace: unknown option --stpes"},
        {"-s", "tavi3-trace: unknown option -s"},
        {"other.bin", "tavi3-trace: one image only: '"},
    };
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    for (const BadCommandLine& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun result = run(std::string(TAVI3_TRACE) + " " + tour_image + " " + c.arguments, folder);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
        EXPECT_NE(result.err.find("Try 'tavi3-trace --help'."), std::string::npos);
    }
}

TEST(Disassembler, SaysWhatIsWrongWithARange) {
    const BadCommandLine cases[] = {
        {"50 10", "tavi3-dis: empty range: FROM $0050 comes after TO $0010"},
        {"6C", "tavi3-dis: FROM $006C is past the image's end (its last byte is at $006B): give TO as well"},
        {"0 x", "tavi3-dis: TO must be an address from 0000 to FFFF in hex, not 'x'"},
        {"' 10'", "tavi3-dis: FROM must be an address from 0000 to FFFF in hex, not ' 10'"},
        {"+10", "tavi3-dis: FROM must be an address from 0000 to FFFF in hex, not '+10'"},
        {"0 1 2", "tavi3-dis: too many arguments: '2'"},
        {"--from 0", "tavi3-dis: unknown option --from"},
    };
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    for (const BadCommandLine& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun result = run(std::string(TAVI3_DIS) + " " + tour_image + " " + c.arguments, folder);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
    }
    // The last instruction of the image alone, and the same byte as a range of one, are fine.
    for (const char* range : {" 6B", " 6B 6B"}) {
        const ToolRun last = run(std::string(TAVI3_DIS) + " " + tour_image + range, folder);
        EXPECT_EQ(last.status, 0) << last.err;
        EXPECT_EQ(last.out, "006B  60        RTS\n");
    }
    const ToolRun none = run(std::string(TAVI3_DIS), folder);
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.starts_with("tavi3-dis: no image given")) << none.err;
}

struct ToolHelp {
    const char* tool;
    std::vector<std::string> options;
};

TEST(Tools, HelpDescribesEveryOption) {
    const ToolHelp tools[] = {
        {TAVI3_TRACE, {"--keys TEXT", "--keys-file FILE", "--steps N", "--from ADDR", "--display", "--warn", "--help, -h"}},
        {TAVI3_DIS, {"--help, -h"}},
        {TAVI3_CHECK, {"--help, -h"}},
    };
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    for (const ToolHelp& t : tools) {
        const std::string name = fs::path(t.tool).filename().string();
        SCOPED_TRACE(name);
        for (const char* help : {" --help", " -h", " x --help"}) {
            const ToolRun result = run(t.tool + std::string(help), folder);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(result.out.starts_with("usage: " + name + " ")) << result.out;
            for (const std::string& option : t.options) {
                // Each option on a line of its own, followed by its description.
                const std::size_t at = result.out.find("\n  " + option + "  ");
                ASSERT_NE(at, std::string::npos) << option << " in\n" << result.out;
                const std::size_t end = result.out.find('\n', at + 1);
                EXPECT_GT(end - at, 3 + option.size() + 10) << option << " has no description";
            }
        }
    }
}

// A no-op's note can be longer than any instruction; the registers still start in one column.
TEST(Tracer, RegistersStayInOneColumnAfterLongNotes) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    ASSERT_EQ(assemble(folder, "notes",
                       "        .byte $11, $EA\n"  // ORA (zp),Y: the longest note
                       "        .byte $6C, $EA\n"  // JMP (abs)
                       "        .byte $02\n"       // empty
                       "        lda #$01\n"
                       "        sta $1234,x\n"
                       "        brk\n")
                  .status,
              0);
    const ToolRun result = run(std::string(TAVI3_TRACE) + " notes.bin", folder);
    ASSERT_EQ(result.status, 0);
    std::istringstream lines(result.out);
    std::set<std::size_t> columns;
    std::size_t steps = 0;
    for (std::string line; std::getline(lines, line) && !line.starts_with("End");) {
        columns.insert(line.find(" A="));
        ++steps;
    }
    EXPECT_EQ(steps, 7u);  // ORA, NOP, JMP, NOP, empty, LDA, STA
    EXPECT_EQ(columns.size(), 1u) << result.out;
}

// ZEROPAGE follows the image, so its variables are zero-page bytes no instruction occupies; an
// image too long for them to stay below $0100 fails the link instead of overlapping the code.
TEST(Programs, ZeroPageVariablesFollowTheImage) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    const ToolRun small = assemble(folder, "small",
                                   "        .zeropage\n"
                                   "count:  .res 1\n"
                                   "        .segment \"ZEROPAGE\"\n"
                                   "ptr:    .res 2\n"
                                   "        .code\n"
                                   "        lda #$05\n"   // 0000 A9 05
                                   "        sta count\n"  // 0002 85 07
                                   "        sta ptr+1\n"  // 0004 85 09
                                   "        brk\n");      // 0006
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(read_text_file(folder / "small.bin"), std::string("\xA9\x05\x85\x07\x85\x09\x00", 7));

    const ToolRun large = assemble(folder, "large",
                                   "        .zeropage\n"
                                   "count:  .res 1\n"
                                   "        .code\n"
                                   "        sta count\n"
                                   "        .res 300, $EA\n"
                                   "        brk\n");
    EXPECT_NE(large.status, 0);
    EXPECT_NE(large.err.find("Range error"), std::string::npos) << large.err;
}

// Keys wait for the program: none is lost however fast they come. LF and CR LF are one Enter
// each; a key the machine does not have (the capital X) is skipped.
TEST(Tracer, OffersScriptedKeysOneAtATimeAndShowsOnlyTheDisplay) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    write_text_file(folder / "keys.txt", "tavi\r\nX(3\n");  // as a script: X types x, ( nothing
    const ToolRun result =
        run(std::string(TAVI3_TRACE) + " " + demo_image + " --keys-file keys.txt --steps 400 --display", folder);
    EXPECT_EQ(result.status, 1);  // the demo never halts
    EXPECT_EQ(result.out, "TAVI-3 READY\r\nTAVI\r\nX3\r\nStopped at $0044 after 400 steps\n");
}

// At the step limit --display still shows what the display showed, then the stop line on a line
// of its own, even when the display was in the middle of one.
TEST(Tracer, DisplayModeAtTheStepLimitEndsWithTheStopLine) {
    const ToolRun result = run(std::string(TAVI3_TRACE) + " " + hello_image + " --steps 10 --display", e2e::WorkFolder().path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "WHAT \r\nStopped at $0019 after 10 steps\n");
    EXPECT_EQ(result.err, "");
}

// As in the emulator, --keys and --keys-file are typed in the order they stand; "-" is standard
// input.
TEST(Tracer, TypesKeysInCommandLineOrder) {
    const e2e::WorkFolder work;  // a fresh temporary folder
    const fs::path& folder = work.path;
    write_text_file(folder / "one.keys", "x\ny");
    write_text_file(folder / "stdin.keys", "c.");
    const std::string key_echo = std::string(TAVI3_IMAGES_DIR) + "/key_echo.bin";
    const ToolRun result = run("(" + std::string(TAVI3_TRACE) + " " + key_echo +
                                   " --keys-file one.keys --keys ab --keys-file - --display < stdin.keys)",
                               folder);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "X\r\nYABC.End $000E\r\n");
    const ToolRun missing = run(std::string(TAVI3_TRACE) + " " + key_echo + " --keys-file missing.keys", folder);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "tavi3-trace: cannot read keys file missing.keys: No such file or directory\n");
}

TEST(Tracer, DisplayModeEndsWithTheEndLine) {
    const ToolRun result = run(std::string(TAVI3_TRACE) + " " + tour_image + " --keys ab --display", e2e::WorkFolder().path);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "BBEnd $0048\r\n");
}

// The self-checking image (run on the emulator by the end-to-end tests) passes on the plain step
// too, and stays complete: every carried-out opcode runs in it at least once.
TEST(InstructionSetImage, PassesUnderTheTracerAndRunsEveryCarriedOutOpcode) {
    const std::string image = std::string(TAVI3_IMAGES_DIR) + "/instruction_set.bin";
    const ToolRun result = run(std::string(TAVI3_TRACE) + " " + image + " --keys a --steps 100000", e2e::WorkFolder().path);
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_GE(result.out.size(), 11u);
    EXPECT_EQ(result.out.substr(result.out.size() - 11), "End $0003\r\n");

    std::array<bool, 256> ran{};
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 8 && line[4] == ' ') {  // "0031  EE 00 80  INC $8000 ..."
            ran[std::stoul(line.substr(6, 2), nullptr, 16)] = true;
        }
    }
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        if (opcode_map[opcode].kind == OpcodeKind::carried_out) {
            EXPECT_TRUE(ran[opcode]) << opcode_map[opcode].mnemonic << " " << mode_name(opcode_map[opcode].mode)
                                     << " ($" << std::hex << opcode << ") never runs";
        }
    }
}

}  // namespace
