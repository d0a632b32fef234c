/*
 * Carries out one typed monitor line against the stopped machine. monitor_command splits the line,
 * picks the handler by its first word, and the handler checks its words before it changes
 * anything. What the command has to say is appended to the caller's string, and the returned
 * action tells monitor_open whether to read another line, let the machine run or end the process.
 * The handlers touch `machine` and checks() directly, without a lock, so the processor must stand
 * still throughout. MonitorSession carries what outlives one line, such as where the next listing
 * starts and the keys still to be typed.
 */
#include "host/monitor_commands.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "bus/bus.h"
#include "bus/display.h"
#include "bus/keyboard_port.h"
#include "core/output.h"
#include "host/snapshot.h"
#include "debug/disassemble.h"
#include "debug/trace_line.h"
#include "processor/opcode_map.h"

const char* const monitor_help =
    "Numbers are hex, with or without $.\n"
    "  regs, r [REG=VALUE]...   the registers; set PC A X Y SP, or a flag N V B D I Z C to 0 or 1\n"
    "  mem, m ADDR [END]        memory from ADDR to END (16 bytes without END): hex and characters\n"
    "  poke ADDR BYTE...        write bytes from ADDR on as a store does ($8000-$FFFF: the display)\n"
    "  dis, d [ADDR] [COUNT]    COUNT instructions (10) from ADDR, or on from the last listed\n"
    "  step, s [N]              run N instructions (1), one trace line each\n"
    "  next, n                  one step, a JSR's subroutine run through to its return\n"
    "  cont, c                  let the machine run on\n"
    "  go, g ADDR               let it run on from ADDR\n"
    "  break, b ADDR            stop before the instruction at ADDR runs\n"
    "  watch, w ADDR [r|w|rw]   stop after an instruction reads or writes ADDR (rw)\n"
    "  list, l                  the breakpoints and watchpoints\n"
    "  delete N|all             remove breakpoint or watchpoint N, or all of them\n"
    "  screen                   the 40 x 24 screen memory and the cursor\n"
    "  warn [on|off]            after each step, where the machine parted from the 6502 in a way\n"
    "                           a ported program may not expect (OR-merged index, zero page not\n"
    "                           wrapped, no-op, empty opcode, operand byte run as an opcode)\n"
    "  key TEXT                 type TEXT (\\n: Enter): the first key into the latch now, the\n"
    "                           rest once the machine runs, each after the program took the last\n"
    "  save FILE                write a snapshot of the machine to FILE\n"
    "  load FILE                bring the machine back as a snapshot saved it\n"
    "  help, h, ?               this list\n"
    "  quit, q                  end the emulator\n";

namespace {

constexpr unsigned DIS_COUNT = 10;
// Both the width of a `mem` row and the length shown when END is not given.
constexpr unsigned MEM_ROW = 16;

// `digits` is a least width: hex(0x2F, 4) gives 002F, and a longer value is not cut to it. The
// buffer holds seven digits and the terminator, enough for the addresses, bytes and checkpoint
// numbers printed here.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A hex number up to `max`, `$` allowed.
std::optional<unsigned> parse_hex(const std::string& text, unsigned max) {
    // An empty word or a lone `$` has no digits and is refused. With at most eight digits the sum
    // below fits in 32 bits and cannot wrap; leading zeros count towards the eight.
    std::size_t at = text.starts_with('$') ? 1 : 0;
    if (at == text.size() || text.size() - at > 8) {
        return std::nullopt;
    }
    unsigned long value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        // One bad character refuses the whole word, so 02G0 is not taken as 02.
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // Compared before the value is narrowed, so a number too large is refused and not cut down:
    // 1FF for a byte gives nothing, not FF.
    if (value > max) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

// One command line taken apart: the words, and what follows the first word unsplit.
struct Words {
    // The command's own name is words[0], so a command with one argument has size 2.
    std::vector<std::string> words;
    // Keeps the spaces inside it, for the commands that take text or a file name. Blanks at both
    // ends are gone.
    std::string rest;
};

// `key  A  B ` gives the words key, A and B, and the rest `A  B` with both inner spaces. A blank
// line gives no words, and an empty rest means nothing followed the name.
Words split(const std::string& line) {
    Words w;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        w.words.push_back(word);
    }
    if (!w.words.empty()) {
        // Only blanks can stand before the first word, so the first match found is the word itself
        // and not a later repeat of it.
        const std::size_t after = line.find(w.words[0]) + w.words[0].size();
        const std::size_t start = line.find_first_not_of(" \t", after);
        if (start != std::string::npos) {
            w.rest = line.substr(start);
            w.rest.erase(w.rest.find_last_not_of(" \t") + 1);
        }
    }
    return w;
}

// What a command says: lines appended to the output; `fail` is the one line for a bad command.
struct Reply {
    // The caller's string, held by reference: it must outlive the reply, and the const methods can
    // still append to it.
    std::string& out;
    void line(const std::string& text) const { out += text + "\n"; }
    // Returns `stay`, so a handler can report and leave in one statement, and a mistyped command
    // never lets the machine run.
    MonitorAction fail(const std::string& text) const {
        line(text);
        return MonitorAction::stay;
    }
};

// Codes from 0x40 up show as a dot, which also keeps the index within the 64 codes looked up here.
char glyph(uint8_t value) { return value < 0x40 ? charset[value] : '.'; }

// ---- commands ----

MonitorAction regs(const Words& w, const Reply& reply) {
    if (w.words.size() == 1) {
        reply.line(monitor_registers_line());
        return MonitorAction::stay;
    }
    // Every assignment is checked before any is made.
    Registers r = machine;
    // Works on the copy `r` alone, so `regs A=12 X=1FF` changes neither register. When a register
    // is named twice, the last value wins.
    for (std::size_t i = 1; i < w.words.size(); ++i) {
        const std::string& word = w.words[i];
        const std::size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        // Lets names be typed in either case. The lambda takes unsigned char because toupper is
        // undefined for negative values, which a plain char above 7F may have.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        const std::string value_text = equals == std::string::npos ? "" : word.substr(equals + 1);
        const bool wide = name == "PC" || name == "SP";
        const bool byte = name == "A" || name == "X" || name == "Y";
        const std::string flags = "NVBDIZC";
        const bool flag = name.size() == 1 && flags.find(name[0]) != std::string::npos;
        if (equals == std::string::npos || (!wide && !byte && !flag)) {
            return reply.fail("regs: '" + word + "' is not REG=VALUE with REG one of PC A X Y SP N V B D I Z C");
        }
        // The limit follows the kind of register: four digits' worth for PC and SP, a byte for A,
        // X and Y, and 1 for a flag. `Z=2` therefore fails here.
        const auto value = parse_hex(value_text, wide ? 0xFFFF : byte ? 0xFF : 1);
        if (!value) {
            return reply.fail("regs: " + name + " takes " +
                              (wide ? "0-FFFF" : byte ? "00-FF" : std::string("0 or 1")) + ", not '" + value_text + "'");
        }
        const auto v16 = static_cast<uint16_t>(*value);
        const auto v8 = static_cast<uint8_t>(*value);
        if (name == "PC") r.PC = v16;
        else if (name == "SP") r.SP = v16;
        else if (name == "A") r.A = v8;
        else if (name == "X") r.X = v8;
        else if (name == "Y") r.Y = v8;
        else if (name == "N") r.N = v8;
        else if (name == "V") r.V = v8;
        else if (name == "B") r.B = v8;
        else if (name == "D") r.D = v8;
        else if (name == "I") r.I = v8;
        else if (name == "Z") r.Z = v8;
        else r.C = v8;
    }
    // Assigns only the Registers part of `machine`; whatever else it holds stays as it was.
    static_cast<Registers&>(machine) = r;
    reply.line(monitor_registers_line());
    return MonitorAction::stay;
}

MonitorAction mem(const Words& w, const Reply& reply) {
    if (w.words.size() < 2 || w.words.size() > 3) {
        return reply.fail("mem: give ADDR [END]");
    }
    const auto from = parse_hex(w.words[1], 0xFFFF);
    // Without END the range is sixteen bytes, cut off at the top of memory: `mem FFF8` shows FFF8
    // to FFFF. When ADDR itself is bad, the 0 is a filler and the next test refuses the command.
    const auto to = w.words.size() == 3 ? parse_hex(w.words[2], 0xFFFF)
                                        : std::optional<unsigned>(from ? std::min(*from + MEM_ROW - 1, 0xFFFFu) : 0);
    if (!from || !to) {
        return reply.fail("mem: addresses are 0000-FFFF in hex");
    }
    if (*to < *from) {
        return reply.fail("mem: END " + hex(*to, 4) + " lies before ADDR " + hex(*from, 4));
    }
    // RAM through its mirror and the empty region as they read; the port is never read here (a
    // read would take the waiting key): it shows as "--".
    for (unsigned row = *from; row <= *to; row += MEM_ROW) {
        // Rows start at ADDR itself and not at a multiple of 16: `mem 0205 0216` gives a row at
        // 0205 and one at 0215, the second with two bytes.
        std::string bytes;
        std::string text;
        // The counters are wider than 16 bits on purpose of the end test: after FFFF they go on to
        // 10000 and the loops end, where a uint16_t would wrap to 0000 and never pass END.
        for (unsigned a = row; a < row + MEM_ROW && a <= *to; ++a) {
            const auto address = static_cast<uint16_t>(a);
            if (is_io_port(address)) {
                bytes += " --";
                text += ' ';
                continue;
            }
            const uint8_t value = is_ram_region(address) ? ram_at(address) : 0x00;
            bytes += " " + hex(value, 2);
            text += glyph(value);
        }
        // Pads a short last row to the full 48 characters, three for each byte, so that its
        // character column lines up with the rows above.
        bytes.resize(MEM_ROW * 3, ' ');
        reply.line(hex(row, 4) + " " + bytes + "  |" + text + "|");
    }
    return MonitorAction::stay;
}

MonitorAction poke(const Words& w, const Reply& reply) {
    if (w.words.size() < 3) {
        return reply.fail("poke: give ADDR BYTE...");
    }
    const auto from = parse_hex(w.words[1], 0xFFFF);
    if (!from) {
        return reply.fail("poke: ADDR is 0000-FFFF in hex, not '" + w.words[1] + "'");
    }
    std::vector<uint8_t> values;
    for (std::size_t i = 2; i < w.words.size(); ++i) {
        const auto value = parse_hex(w.words[i], 0xFF);
        if (!value) {
            return reply.fail("poke: a byte is 00-FF in hex, not '" + w.words[i] + "'");
        }
        values.push_back(static_cast<uint8_t>(*value));
    }
    // At least one value is present here, so the subtraction cannot go below zero. The sum is
    // wider than 16 bits: two bytes from FFFF reach 10000 and are refused before anything is
    // written.
    if (*from + values.size() - 1 > 0xFFFF) {
        return reply.fail("poke: " + std::to_string(values.size()) + " bytes from " + hex(*from, 4) + " run past FFFF");
    }
    // Each byte lands as a store would put it, without the observer: RAM through its mirror, the
    // empty region drops it, the port shows it on the display. Nothing is read, so the latch keeps
    // its key.
    bool dropped = false;
    bool displayed = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto address = static_cast<uint16_t>(*from + i);
        if (is_ram_region(address)) {
            ram_at(address) = values[i];
        } else if (is_io_port(address)) {
            // The port takes the value without its address, so `poke 8000 41 42` hands the display
            // two bytes in that order, though the second was aimed at 8001.
            io_port_write(values[i]);
            displayed = true;
        } else {
            dropped = true;
        }
    }
    // Each note comes once, however many bytes it covers. A run across a border can earn both:
    // `poke 7FFF 01 02` loses the first byte and displays the second.
    if (dropped) {
        reply.line("poke: 4000-7FFF is empty: what was written there is gone");
    }
    if (displayed) {
        reply.line("poke: 8000-FFFF is the port: the display took it");
    }
    return MonitorAction::stay;
}

MonitorAction dis(MonitorSession& session, const Words& w, const Reply& reply) {
    if (w.words.size() > 3) {
        return reply.fail("dis: give [ADDR] [COUNT]");
    }
    // Both start with a value, so they can be empty only after a typed word failed to parse. That
    // is why the messages below may use words[1] and words[2] without looking at the size again.
    std::optional<unsigned> from = session.dis_next;
    std::optional<unsigned> count = DIS_COUNT;
    if (w.words.size() >= 2) {
        from = parse_hex(w.words[1], 0xFFFF);
    }
    if (w.words.size() == 3) {
        count = parse_hex(w.words[2], 0xFFFF);
    }
    if (!from) {
        return reply.fail("dis: ADDR is 0000-FFFF in hex, not '" + w.words[1] + "'");
    }
    if (!count || *count == 0) {
        return reply.fail("dis: COUNT is 1-FFFF in hex, not '" + w.words[2] + "'");
    }
    auto address = static_cast<uint16_t>(*from);
    for (unsigned i = 0; i < *count; ++i) {
        const Instruction in = disassemble(address);
        reply.line(format_instruction(in));
        // The cast wraps the listing from the top of memory round to 0000.
        address = static_cast<uint16_t>(address + in.length);
    }
    // A plain `dis` goes on from here. Stepping, loading a snapshot and reopening the monitor set
    // it back to PC.
    session.dis_next = address;
    return MonitorAction::stay;
}

// The trace of one monitor step: the accesses and the display's echo meanwhile.
StepNotes step_notes;
// Handed to checked_step as the observer. It has no parameter for the notes, so they live at file
// level and run_steps clears them before each step.
void note_step_access(BusAccess kind, uint16_t address, uint8_t value) {
    trace_note_access(step_notes, kind, address, value);
}
// Set by run_steps before note_step_output is installed, and meant for use only while that sink is
// in place.
OutputSink sink_before_step = nullptr;
void note_step_output(OutputStream stream, const char* text, std::size_t length) {
    if (stream == OutputStream::display_echo) {
        trace_note_echo(step_notes, text, length);
    }
    // With the monitor open this is hold_output, so a step's echo appears in the trace line now
    // and on the display once the machine runs on.
    sink_before_step(stream, text, length);  // the machine's output still goes where it goes
}

// Runs up to `count` checked steps with a trace line each; says why it stopped early.
void run_steps(MonitorSession& session, unsigned count, const Reply& reply) {
    // The old sink must be kept before the new one goes in: the other way round, note_step_output
    // would forward to itself without end.
    sink_before_step = output_sink;
    output_sink = note_step_output;
    std::vector<PortingWarning> warnings;
    for (unsigned i = 0; i < count; ++i) {
        // Read before the step, which moves PC and may overwrite the instruction's own bytes. The
        // trace and warning lines below describe what stood there beforehand.
        const Instruction in = disassemble(machine.PC);
        step_notes = StepNotes{};
        warnings.clear();
        if (session.warn) {
            check_porting(session.porting, warnings);  // looks only: no bus access, no key taken
        }
        // Only the first step may leave a breakpoint at PC. With two-byte instructions from 0200
        // and a breakpoint at 0204, `step 5` traces 0200 and 0202, then stops before 0204.
        const StopReason why = checked_step(i == 0, note_step_access);
        // These are the outcomes in which the instruction ran. A breakpoint or a halt opcode stops
        // before it, so there is nothing to trace.
        if (why.kind == StopReason::Kind::none || why.kind == StopReason::Kind::watchpoint ||
            why.kind == StopReason::Kind::step_over) {
            reply.line(trace_line(in, machine, step_notes));
        }
        // At a breakpoint the instruction is still to run, and its warnings are worked out again
        // by the step that leaves it. At a halt they are shown, though no trace line is.
        if (why.kind != StopReason::Kind::breakpoint) {
            for (const PortingWarning& warning : warnings) {
                reply.line(hex(in.address, 4) + "  warning: " + warning.text);
            }
        }
        if (why.kind != StopReason::Kind::none) {
            reply.line("-- " + why.text);
            break;
        }
    }
    // Reached after a full count and after an early stop alike, so the step's sink does not stay
    // installed once the command is over.
    output_sink = sink_before_step;
    session.dis_next = machine.PC;
}

MonitorAction step(MonitorSession& session, const Words& w, const Reply& reply) {
    if (w.words.size() > 2) {
        return reply.fail("step: give [N]");
    }
    // N is hex like the other numbers: `step 10` runs sixteen instructions. The upper limit also
    // lets a count of FFFFFF through, each step adding its line to the reply before any of it is
    // shown.
    const auto count = w.words.size() == 2 ? parse_hex(w.words[1], 0xFFFFFF) : std::optional<unsigned>(1);
    if (!count || *count == 0) {
        return reply.fail("step: N is 1-FFFFFF in hex, not '" + w.words[1] + "'");
    }
    run_steps(session, *count, reply);
    return MonitorAction::stay;
}

MonitorAction next(MonitorSession& session, const Words& w, const Reply& reply) {
    if (w.words.size() != 1) {
        return reply.fail("next: takes nothing");
    }
    const OpcodeEntry& entry = opcode_map[ram_at(machine.PC)];
    // Anything but a JSR that the machine carries out is a plain single step, and the monitor
    // stays open.
    if (entry.kind != OpcodeKind::carried_out || std::string_view(entry.mnemonic) != "JSR") {
        run_steps(session, 1, reply);
        return MonitorAction::stay;
    }
    // The subroutine runs at full pace on the processor thread (a key it waits for can be typed),
    // until it comes back to the instruction after the JSR with the stack as it was.
    Checks& c = checks();
    // Takes effect once monitor_open sees `run` and releases the processor. With a three-byte JSR
    // at 0200, return_pc is 0203. The saved SP tells this return from one inside a recursive call,
    // which reaches the same address with a deeper stack. If something else stops the machine
    // first, monitor_open clears step_over, so the unfinished `next` does not linger.
    c.step_over = true;
    c.return_pc = static_cast<uint16_t>(machine.PC + machine_length(ram_at(machine.PC)));
    c.return_sp = machine.SP;
    return MonitorAction::run;
}

MonitorAction go(const Words& w, const Reply& reply) {
    if (w.words.size() != 2) {
        return reply.fail("go: give ADDR");
    }
    const auto address = parse_hex(w.words[1], 0xFFFF);
    if (!address) {
        return reply.fail("go: ADDR is 0000-FFFF in hex, not '" + w.words[1] + "'");
    }
    // monitor_open releases the processor as if leaving a breakpoint, so one set at ADDR does not
    // stop the machine at once, only when PC comes back there.
    machine.PC = static_cast<uint16_t>(*address);
    return MonitorAction::run;
}

// The number is written in hex because `delete` reads it as hex: the tenth point is shown as A and
// removed with `delete A`.
std::string describe(const Checkpoint& point) {
    if (!point.watch) {
        return "breakpoint " + hex(static_cast<unsigned>(point.number), 1) + " at " + hex(point.address, 4);
    }
    return "watchpoint " + hex(static_cast<unsigned>(point.number), 1) + " at " + hex(point.address, 4) + " " +
           (point.on_read ? "r" : "") + (point.on_write ? "w" : "");
}

MonitorAction add_checkpoint(const Words& w, const Reply& reply, bool watch) {
    const char* name = watch ? "watch" : "break";
    if (w.words.size() < 2 || w.words.size() > (watch ? 3u : 2u)) {
        return reply.fail(std::string(name) + (watch ? ": give ADDR [r|w|rw]" : ": give ADDR"));
    }
    const auto address = parse_hex(w.words[1], 0xFFFF);
    if (!address) {
        return reply.fail(std::string(name) + ": ADDR is 0000-FFFF in hex, not '" + w.words[1] + "'");
    }
    // Number 0 stands until the point is accepted. Passing `watch` for both accesses makes a
    // watchpoint without a mode rw, and leaves both off for a breakpoint.
    Checkpoint point{0, watch, static_cast<uint16_t>(*address), watch, watch};
    if (w.words.size() == 3) {
        const std::string& mode = w.words[2];
        if (mode != "r" && mode != "w" && mode != "rw") {
            return reply.fail("watch: the access is r, w or rw, not '" + mode + "'");
        }
        // Each mode is tested against its opposite, so rw passes both tests and r or w switches
        // off just the other access.
        point.on_read = mode != "w";
        point.on_write = mode != "r";
    }
    Checks& c = checks();
    // A duplicate matches in kind, address as typed and access. `watch 0200 r` and `watch 0200 w`
    // can therefore stand side by side.
    for (const Checkpoint& old : c.points) {
        if (old.watch == point.watch && old.address == point.address && old.on_read == point.on_read &&
            old.on_write == point.on_write) {
            return reply.fail(std::string(name) + ": already set: " + describe(old));
        }
    }
    // Taken only after the checks have passed, so a refused command uses up no number.
    point.number = ++c.last_number;
    c.points.push_back(point);
    reply.line(describe(point));
    return MonitorAction::stay;
}

MonitorAction list(const Words& w, const Reply& reply) {
    if (w.words.size() != 1) {
        return reply.fail("list: takes nothing");
    }
    if (checks().points.empty()) {
        reply.line("no breakpoints or watchpoints");
    }
    for (const Checkpoint& point : checks().points) {
        reply.line(describe(point));
    }
    return MonitorAction::stay;
}

MonitorAction remove(const Words& w, const Reply& reply) {
    if (w.words.size() != 2) {
        return reply.fail("delete: give N or all");
    }
    auto& points = checks().points;
    if (w.words[1] == "all") {
        points.clear();
        return MonitorAction::stay;
    }
    // A word that is no number matches no point, so it ends in the same message as a number that
    // is not set. The remaining points keep their numbers after the erase.
    const auto number = parse_hex(w.words[1], 0xFFFFFF);
    const auto found = std::find_if(points.begin(), points.end(), [&](const Checkpoint& point) {
        return number && static_cast<unsigned>(point.number) == *number;
    });
    if (found == points.end()) {
        return reply.fail("delete: no breakpoint or watchpoint '" + w.words[1] + "' (list shows them)");
    }
    points.erase(found);
    return MonitorAction::stay;
}

MonitorAction screen(const Words& w, const Reply& reply) {
    if (w.words.size() != 1) {
        return reply.fail("screen: takes nothing");
    }
    // The cursor is a cell index counted along the rows: with 40 columns, 85 is row 2, column 5.
    const unsigned row = machine.cursor / SCREEN_COLUMNS;
    const unsigned column = machine.cursor % SCREEN_COLUMNS;
    reply.line("cursor: row " + std::to_string(row) + ", column " + std::to_string(column));
    const std::string border = "   +" + std::string(SCREEN_COLUMNS, '-') + "+";
    reply.line(border);
    for (unsigned r = 0; r < SCREEN_ROWS; ++r) {
        std::string text;
        for (unsigned c = 0; c < SCREEN_COLUMNS; ++c) {
            // Masked to six bits, so any byte in screen memory gives a valid index; glyph shows a
            // dot for the larger values instead.
            text += charset[machine.screen_memory[r * SCREEN_COLUMNS + c] & 0x3F];
        }
        char label[8];
        std::snprintf(label, sizeof label, "%2u |", r);
        reply.line(label + text + "|");
        if (r == row) {
            // Four spaces match the width of the row label, which puts the caret right under the
            // cursor's cell.
            reply.line("    " + std::string(column, ' ') + "^ cursor");
        }
    }
    reply.line(border);
    return MonitorAction::stay;
}

MonitorAction warn(MonitorSession& session, const Words& w, const Reply& reply) {
    // Without a word the command changes nothing and reports the present setting.
    if (w.words.size() > 2 || (w.words.size() == 2 && w.words[1] != "on" && w.words[1] != "off")) {
        return reply.fail("warn: give on or off");
    }
    if (w.words.size() == 2) {
        session.warn = w.words[1] == "on";
    }
    reply.line(std::string("porting warnings ") + (session.warn ? "on" : "off"));
    return MonitorAction::stay;
}

MonitorAction key(MonitorSession& session, const Words& w, const Reply& reply) {
    if (w.rest.empty()) {
        return reply.fail("key: give TEXT");
    }
    std::string codes;
    ScriptLines lines;
    for (std::size_t i = 0; i < w.rest.size(); ++i) {
        uint8_t byte = static_cast<uint8_t>(w.rest[i]);
        // Only `\n` and `\\` are escapes, and each uses up two characters. A backslash before
        // anything else, or at the very end, passes through as typed.
        if (byte == '\\' && i + 1 < w.rest.size() && (w.rest[i + 1] == 'n' || w.rest[i + 1] == '\\')) {
            byte = w.rest[++i] == 'n' ? '\n' : '\\';
        }
        // A character without a key is left out and the rest still goes through; the command fails
        // only when no code remains.
        if (const auto code = translate_script_byte(lines, byte)) {
            codes += static_cast<char>(*code);
        }
    }
    if (codes.empty()) {
        return reply.fail("key: the machine has no key for '" + w.rest + "'");
    }
    // The first code goes into the latch at once, while the others wait in keys_after until
    // monitor_take_keys empties it. A single code leaves nothing to wait.
    keyboard_port_store(static_cast<uint8_t>(codes[0]));
    session.keys_after += codes.substr(1);
    return MonitorAction::stay;
}

MonitorAction save(const Words& w, const Reply& reply) {
    if (w.rest.empty()) {
        return reply.fail("save: give FILE");
    }
    std::string error;
    // Uses the unsplit rest, so a file name may contain spaces. The snapshot is consistent because
    // the processor stands still while it is taken.
    if (!snapshot_save(w.rest, snapshot_take(), error)) {
        return reply.fail("save: " + error);
    }
    reply.line("saved " + w.rest);
    return MonitorAction::stay;
}

MonitorAction load(MonitorSession& session, const Words& w, const Reply& reply) {
    if (w.rest.empty()) {
        return reply.fail("load: give FILE");
    }
    Snapshot snapshot;
    std::string error;
    // Read into a local first: a file that fails to load leaves the machine as it was.
    if (!snapshot_load(w.rest, snapshot, error)) {
        return reply.fail("load: " + error);
    }
    snapshot_apply(snapshot);
    snapshot_replay_screen(snapshot);
    // PC came from the snapshot, so a listing carried on from the old place would no longer follow
    // the program.
    session.dis_next = machine.PC;
    reply.line("loaded " + w.rest + ": " + monitor_registers_line());
    return MonitorAction::stay;
}

}  // namespace

std::string monitor_registers_line() { return "PC=" + hex(machine.PC, 4) + " " + registers_text(machine); }

// A reason without text, as a default StopReason has, shows as "stopped". The second line is the
// instruction at PC, disassembled from the machine as it stands now.
std::string monitor_stop_text(const StopReason& reason) {
    std::string text = "-- " + (reason.text.empty() ? std::string("stopped") : reason.text) + "\n";
    return text + format_instruction(disassemble(machine.PC)) + "\n";
}

// Appends to `out` without clearing it, so the caller passes a fresh string for each line. Names
// are compared exactly, in lower case.
MonitorAction monitor_command(MonitorSession& session, const std::string& line, std::string& out) {
    const Words w = split(line);
    const Reply reply{out};
    // A blank line does nothing; it does not repeat the command before it.
    if (w.words.empty()) {
        return MonitorAction::stay;
    }
    const std::string& name = w.words[0];
    // nullptr marks a command that has only its long name, which keeps `s` for step and `d` for
    // dis.
    const auto is = [&name](const char* long_name, const char* alias) {
        return name == long_name || (alias != nullptr && name == alias);
    };
    if (is("regs", "r")) return regs(w, reply);
    if (is("mem", "m")) return mem(w, reply);
    if (is("poke", nullptr)) return poke(w, reply);
    if (is("dis", "d")) return dis(session, w, reply);
    if (is("step", "s")) return step(session, w, reply);
    if (is("next", "n")) return next(session, w, reply);
    if (is("go", "g")) return go(w, reply);
    if (is("break", "b")) return add_checkpoint(w, reply, false);
    if (is("watch", "w")) return add_checkpoint(w, reply, true);
    if (is("list", "l")) return list(w, reply);
    if (is("delete", nullptr)) return remove(w, reply);
    if (is("screen", nullptr)) return screen(w, reply);
    if (is("warn", nullptr)) return warn(session, w, reply);
    if (is("key", nullptr)) return key(session, w, reply);
    if (is("save", nullptr)) return save(w, reply);
    if (is("load", nullptr)) return load(session, w, reply);
    // These share one check for stray words, so `quit now` is refused and does not end the
    // emulator.
    if (is("cont", "c") || is("quit", "q") || is("help", "h") || name == "?") {
        if (w.words.size() != 1) {
            return reply.fail(name + ": takes nothing");
        }
        if (is("help", "h") || name == "?") {
            // Appended directly because the text already ends in a line break, which Reply::line
            // would double.
            out += monitor_help;
            return MonitorAction::stay;
        }
        return is("cont", "c") ? MonitorAction::run : MonitorAction::quit;
    }
    return reply.fail("unknown command '" + name + "' (help lists them)");
}
