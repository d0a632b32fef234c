// The program-writing tools, run as programs: the opcode check behind every assembled image,
// tavi3-dis and tavi3-trace (golden outputs in tests/golden/, TAVI3_UPDATE_GOLDEN=1 rewrites
// them), and opcode_map against the assembler's own encoding.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "processor/opcode_map.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A folder of this test's own, so that tests may run in parallel.
fs::path work_folder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder = fs::path(TAVI3_TOOL_TESTS_DIR) / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

ToolRun run(const std::string& command, const fs::path& folder) {
    const fs::path out = folder / "stdout";
    const fs::path err = folder / "stderr";
    const std::string line = "cd " + quote(folder.string()) + " && " + command + " >" + quote(out.string()) +
                             " 2>" + quote(err.string()) + " </dev/null";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

// Assembles and checks `name`.s in `folder` exactly as the build does its programs.
ToolRun assemble(const fs::path& folder, const std::string& name, const std::string& source) {
    write_file(folder / (name + ".s"), source);
    const std::string command = std::string(TAVI3_CA65) + " -g -I " + quote(TAVI3_PROGRAMS_SOURCE_DIR) + " -o " +
                                name + ".o " + name + ".s && " + TAVI3_LD65 + " -C " +
                                quote(std::string(TAVI3_PROGRAMS_SOURCE_DIR) + "/tavi3.cfg") + " --dbgfile " +
                                name + ".dbg -o " + name + ".bin " + name + ".o && " + TAVI3_CHECK + " " + name +
                                ".dbg " + name + ".bin";
    return run(command, folder);
}

void expect_golden(const std::string& actual, const std::string& golden_name) {
    const fs::path golden = fs::path(TAVI3_GOLDEN_DIR) / golden_name;
    if (std::getenv("TAVI3_UPDATE_GOLDEN") != nullptr) {
        write_file(golden, actual);
    }
    EXPECT_EQ(actual, read_file(golden)) << "differs from " << golden;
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
    const fs::path folder = work_folder();
    for (const Refused& c : refused_cases) {
        SCOPED_TRACE(c.source_line);
        const ToolRun result = assemble(folder, "refused", std::string("        .include \"tavi3.inc\"\nstart:  lda #1\n        ") +
                                                           c.source_line + "\n        brk\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(std::string("refused.s:3: ") + c.message), std::string::npos) << result.err;
    }
}

TEST(OpcodeCheck, AcceptsCarriedOutInstructionsNopBrkAndAnyData) {
    const fs::path folder = work_folder();
    const char* accepted[] = {
        "lda $10,y",              // no LDA zp,Y: ca65 takes LDA abs,Y, which the machine carries out
        "ldx $10,y",              // LDX zp,Y
        "lda ($10),y",
        "cmp $1234,x",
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
    const fs::path folder = work_folder();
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
    const fs::path folder = work_folder();
    write_file(folder / "plain.s", "        pha\n");
    const ToolRun result = run(std::string(TAVI3_CA65) + " -o plain.o plain.s && " + TAVI3_LD65 + " -C " +
                                   quote(std::string(TAVI3_PROGRAMS_SOURCE_DIR) + "/tavi3.cfg") +
                                   " --dbgfile plain.dbg -o plain.bin plain.o && " + TAVI3_CHECK + " plain.dbg plain.bin",
                               folder);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("assemble with ca65 -g"), std::string::npos) << result.err;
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
    const fs::path folder = work_folder();
    std::string source = "        .setcpu \"6502\"\n";
    for (const OpcodeEntry& info : opcode_map) {
        if (info.kind != OpcodeKind::empty) {
            source += std::string("        ") + info.mnemonic + operand_for(info.mode) + "\n";
        }
    }
    write_file(folder / "all.s", source);
    const ToolRun result = run(std::string(TAVI3_CA65) + " -o all.o all.s && " + TAVI3_LD65 + " -C " +
                               quote(std::string(TAVI3_PROGRAMS_SOURCE_DIR) + "/tavi3.cfg") + " -o all.bin all.o",
                           folder);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string image = read_file(folder / "all.bin");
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

TEST(Disassembler, ListsTheTourAsTheMachineRunsIt) {
    const ToolRun result = run(std::string(TAVI3_DIS) + " " + tour_image, work_folder());
    EXPECT_EQ(result.status, 0) << result.err;
    expect_golden(result.out, "tour.dis");
}

TEST(Disassembler, ListsARangeFromTheImageAsLoaded) {
    const fs::path folder = work_folder();
    write_file(folder / "short.bin", std::string("\x09\xA9\x05\x6C\x00", 5));  // ORA #, LDA #$05, JMP (...)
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
    const ToolRun result = run(std::string(TAVI3_TRACE) + " " + tour_image + " --keys ab", work_folder());
    EXPECT_EQ(result.status, 0) << result.err;
    expect_golden(result.out, "tour.trace");
}

TEST(Tracer, StartsAtAGivenPcAndStopsAtTheStepLimit) {
    const fs::path folder = work_folder();
    const ToolRun from = run(std::string(TAVI3_TRACE) + " " + tour_image + " --keys ab --from 0042", folder);
    EXPECT_EQ(from.status, 0);
    EXPECT_EQ(from.out.substr(0, from.out.find('\n')).substr(0, 24), "0042  AD 00 80  LDA $800");
    EXPECT_EQ(std::count(from.out.begin(), from.out.end(), '\n'), 3);  // LDA, STA, the end line

    const ToolRun limited = run(std::string(TAVI3_TRACE) + " " + tour_image + " --steps 3", folder);
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(std::count(limited.out.begin(), limited.out.end(), '\n'), 4);
    EXPECT_NE(limited.out.find("Stopped at $0006 after 3 steps\n"), std::string::npos) << limited.out;
}

// Keys wait for the program: none is lost however fast they come. LF and CR LF are one Enter
// each; a key the machine does not have (the capital X) is skipped.
TEST(Tracer, OffersScriptedKeysOneAtATimeAndShowsOnlyTheDisplay) {
    const fs::path folder = work_folder();
    write_file(folder / "keys.txt", "tavi\r\nX3\n");
    const ToolRun result =
        run(std::string(TAVI3_TRACE) + " " + demo_image + " --keys-file keys.txt --steps 400 --display", folder);
    EXPECT_EQ(result.status, 1);  // the demo never halts
    EXPECT_EQ(result.out, "TAVI-3 READY\r\nTAVI\r\n3\r\n");
}

TEST(Tracer, DisplayModeEndsWithTheEndLine) {
    const ToolRun result = run(std::string(TAVI3_TRACE) + " " + tour_image + " --keys ab --display", work_folder());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "BBEnd $0048\r\n");
}

}  // namespace
