// tavi3-check: refuses a program that uses an instruction this machine does not carry out, and
// warns where an indexed access may not reach what it would on a 6502.
//
//   tavi3-check PROGRAM.dbg PROGRAM.bin
//
// Run after ca65 -g and ld65 --dbgfile. The linker's debug file maps every byte range of the
// image back to the source lines that produced it, macro bodies and .repeat copies included; the
// image gives the opcode byte that ca65 actually chose (so `lda label,x` is judged as zp,X or
// abs,X exactly as assembled). Each instruction statement is checked against `opcode_map`:
//
//   program.s:12: PHA does nothing on this machine
//   program.s:14: LDA (zp,X) does nothing on this machine (LDA works with #, zp, ... )
//   program.s:16: warning: LDA $1230,Y merges Y into $30 by OR: ...
//
// A statement is an instruction unless one of its source lines is a directive (.byte, .word,
// .res, ...): data is never checked. NOP is accepted (it behaves as on the 6502) and so is BRK
// (opcode $00 halts the machine, which is how programs end).
//
// The warning (the OR trap): an abs,X or abs,Y instruction whose base address has a bit set in
// its low byte. The machine merges the index into the low byte by OR, so base + index holds for
// every index below the lowest of those bits ($1230,Y: Y below $10), not for every one above; a
// base ending in $00 is safe for every index. A comment containing `or-ok` on the line (or on the macro line that made it)
// silences the warning: `lda table,y ; or-ok: Y < $10`. Warnings never change the exit status.
//
// The debug file and the image must come from the same link: when the image's size is not the
// one the debug file describes, or an instruction's opcode does not have the length of the bytes
// the assembler wrote for it, the check says so once and stops.
//
// The source files are read where the debug file names them (relative to where ca65 ran): the
// check runs in that folder, and says so when a file is not there.
//
// Exit status 0 when nothing was refused, 1 when anything was, 2 when the files cannot be read or
// do not belong together.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "processor/opcode_map.h"

namespace {

// ---- The linker's debug file -------------------------------------------------------------------
// One record per line: `kind<TAB>key=value,key=value,...`; string values are quoted.

struct DebugLine {
    unsigned file = 0;
    unsigned line = 0;
    unsigned type = 0;  // 0 source line, 1 external, 2 macro body, 3 macro parameter
    std::vector<unsigned> spans;
};

struct DebugSpan {
    unsigned seg = 0;
    unsigned start = 0;
    unsigned size = 0;
};

struct DebugSegment {
    std::optional<unsigned> image_offset;  // where it starts in the image; none if not output
    unsigned size = 0;
};

struct DebugInfo {
    std::map<unsigned, std::string> files;
    std::map<unsigned, DebugSegment> segments;
    std::map<unsigned, DebugSpan> spans;
    std::vector<DebugLine> lines;
};

std::map<std::string, std::string> parse_fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        if (equals == std::string::npos) {
            break;
        }
        std::string key = text.substr(at, equals - at);
        std::string value;
        std::size_t next = equals + 1;
        if (next < text.size() && text[next] == '"') {
            const std::size_t close = text.find('"', next + 1);
            value = text.substr(next + 1, close - next - 1);
            next = close == std::string::npos ? text.size() : close + 1;
        } else {
            const std::size_t comma = text.find(',', next);
            value = text.substr(next, comma == std::string::npos ? std::string::npos : comma - next);
            next = comma == std::string::npos ? text.size() : comma;
        }
        fields[key] = value;
        at = next < text.size() && text[next] == ',' ? next + 1 : next;
    }
    return fields;
}

unsigned number(const std::map<std::string, std::string>& fields, const char* key) {
    const auto found = fields.find(key);
    return found == fields.end() ? 0u : static_cast<unsigned>(std::strtoul(found->second.c_str(), nullptr, 0));
}

std::vector<unsigned> span_list(const std::string& text) {
    std::vector<unsigned> ids;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, '+')) {
        ids.push_back(static_cast<unsigned>(std::strtoul(item.c_str(), nullptr, 10)));
    }
    return ids;
}

std::optional<DebugInfo> read_debug_info(const char* path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    DebugInfo info;
    std::string record;
    while (std::getline(in, record)) {
        const std::size_t tab = record.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        const std::string kind = record.substr(0, tab);
        const auto fields = parse_fields(record.substr(tab + 1));
        if (kind == "file") {
            info.files[number(fields, "id")] = fields.count("name") ? fields.at("name") : "";
        } else if (kind == "seg") {
            info.segments[number(fields, "id")] = {
                fields.count("oname") ? std::optional<unsigned>(number(fields, "ooffs")) : std::nullopt,
                number(fields, "size")};
        } else if (kind == "span") {
            info.spans[number(fields, "id")] = {number(fields, "seg"), number(fields, "start"), number(fields, "size")};
        } else if (kind == "line" && fields.count("span")) {
            info.lines.push_back({number(fields, "file"), number(fields, "line"), number(fields, "type"),
                                  span_list(fields.at("span"))});
        }
    }
    return info;
}

// ---- Source text ---------------------------------------------------------------------------------

// The text of one source line, files read once. ca65 names files relative to where it ran,
// which is where this check runs too.
class SourceFiles {
public:
    const std::string* line(const std::string& file, unsigned number) {
        auto found = cache_.find(file);
        if (found == cache_.end()) {
            std::vector<std::string> lines;
            std::ifstream in(file);
            for (std::string text; std::getline(in, text);) {
                lines.push_back(text);
            }
            found = cache_.emplace(file, std::move(lines)).first;
        }
        if (number == 0 || number > found->second.size()) {
            return nullptr;
        }
        return &found->second[number - 1];
    }

private:
    std::map<std::string, std::vector<std::string>> cache_;
};

// The statement's first word after any labels ("loop:", ":", "@x:"), or "" for a blank line.
std::string first_word(const std::string& text) {
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ';' &&
               text[end] != ':') {
            ++end;
        }
        if (end < text.size() && text[end] == ':') {
            at = end + 1;  // a label; the statement follows it
            while (at < text.size() && text[at] == ':') {
                ++at;
            }
            continue;
        }
        return text.substr(at, end - at);
    }
}

// ---- The check -------------------------------------------------------------------------------------

// Why `opcode` is refused, or nothing when the machine carries it out (or it is NOP or BRK).
std::optional<std::string> refusal(uint8_t opcode) {
    const OpcodeEntry& info = opcode_map[opcode];
    if (info.kind == OpcodeKind::carried_out || opcode == 0x00 || opcode == 0xEA) {
        return std::nullopt;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "$%02X", static_cast<unsigned>(opcode));
    if (info.kind == OpcodeKind::empty) {
        return std::string("opcode ") + hex + " has no instruction on this machine";
    }
    std::string modes;
    for (unsigned mode = 0; mode <= static_cast<unsigned>(AddressingMode::relative); ++mode) {
        const bool carried_out = std::any_of(opcode_map.begin(), opcode_map.end(), [&](const OpcodeEntry& other) {
            return other.kind == OpcodeKind::carried_out && std::string(other.mnemonic) == info.mnemonic &&
                   static_cast<unsigned>(other.mode) == mode;
        });
        if (carried_out) {
            modes += modes.empty() ? "" : ", ";
            modes += mode_name(static_cast<AddressingMode>(mode));
        }
    }
    if (modes.empty()) {
        return std::string(info.mnemonic) + " does nothing on this machine";
    }
    return std::string(info.mnemonic) + " " + mode_name(info.mode) + " does nothing on this machine (" +
           info.mnemonic + " works with " + modes + ")";
}

// The comment of a source line: from the first ';' outside a string or character constant.
std::string comment_of(const std::string& text) {
    char quote = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return text.substr(at + 1);
        }
    }
    return "";
}

// The mark that silences the OR-trap warning on purpose: "or-ok" in the line's comment.
bool marked_or_ok(const std::string& text) {
    std::string comment = comment_of(text);
    std::transform(comment.begin(), comment.end(), comment.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return comment.find("or-ok") != std::string::npos;
}

// The OR trap: abs,X or abs,Y with a base whose low byte has bits an index could carry into.
std::optional<std::string> or_trap(const std::vector<uint8_t>& image, std::size_t at) {
    const uint8_t opcode = image[at];
    const OpcodeEntry& info = opcode_map[opcode];
    if (info.kind != OpcodeKind::carried_out ||
        (info.mode != AddressingMode::absx && info.mode != AddressingMode::absy) || at + 2 >= image.size()) {
        return std::nullopt;
    }
    const unsigned base = image[at + 1] | (unsigned{image[at + 2]} << 8);
    const unsigned low = base & 0xFFu;
    if (low == 0) {
        return std::nullopt;
    }
    // Indexes below the lowest set bit of the low byte share no bit with it: OR and sum agree
    // for all of them. Above it some still agree ($30 OR $40) and some do not ($30 OR $10).
    const unsigned safe = low & (~low + 1u);
    const char index = info.mode == AddressingMode::absx ? 'X' : 'Y';
    char range[16];
    if (safe == 1) {
        std::snprintf(range, sizeof range, "%c = $00", index);
    } else {
        std::snprintf(range, sizeof range, "%c below $%02X", index, safe);
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "warning: %s $%04X,%c merges %c into $%02X by OR: $%04X + %c holds for %s, not for every %c above "
                  "(start the table on a boundary of its size with .align, or end the line with \"; or-ok\")",
                  info.mnemonic, base, index, index, low, base, index, range, index);
    return std::string(text);
}

struct Range {
    unsigned seg, start, size;
    auto operator<=>(const Range&) const = default;
    bool contains(const Range& other) const {
        return seg == other.seg && start <= other.start && other.start + other.size <= start + size;
    }
};

struct Statement {
    std::vector<const DebugLine*> lines;  // every source line that claims these bytes
};

// The image size the debug file describes: the end of its last segment in the output.
std::size_t described_image_size(const DebugInfo& info) {
    std::size_t end = 0;
    for (const auto& [id, segment] : info.segments) {
        if (segment.image_offset) {
            end = std::max<std::size_t>(end, *segment.image_offset + segment.size);
        }
    }
    return end;
}

class Check {
public:
    Check(const DebugInfo& info, const std::vector<uint8_t>& image) : info_(info), image_(image) {
        // Byte ranges and the lines that produced them. Identical ranges are one statement (a
        // macro whose body is one instruction shares its span with the invocation).
        for (const DebugLine& line : info.lines) {
            if (line.type == 1) {
                continue;
            }
            for (const unsigned id : line.spans) {
                const auto span = info.spans.find(id);
                if (span == info.spans.end() || span->second.size == 0) {
                    continue;
                }
                const auto segment = info.segments.find(span->second.seg);
                if (segment == info.segments.end() || !segment->second.image_offset) {
                    continue;  // a segment that is not in the image (BSS, ZEROPAGE, ...)
                }
                statements_[{span->second.seg, span->second.start, span->second.size}].lines.push_back(&line);
            }
        }
        // Only the innermost ranges are single statements; the others are macro invocations,
        // .repeat blocks and the like that enclose them. Data is never checked.
        for (const auto& entry : statements_) {
            const Range& range = entry.first;
            const Statement& statement = entry.second;
            const bool encloses_another = std::any_of(statements_.begin(), statements_.end(), [&](const auto& other) {
                return other.first != range && range.contains(other.first);
            });
            const bool is_data = std::any_of(statement.lines.begin(), statement.lines.end(), [&](const DebugLine* line) {
                return first_word(text_of(*line)).starts_with('.');
            });
            const bool in_image = offset(range) + range.size <= image.size();  // else mismatch() says so
            if (!encloses_another && !is_data && in_image) {
                instructions_.emplace_back(range, &statement);
            }
        }
    }

    // A source file the statements come from that cannot be read here, or nothing. Without its
    // text, data could not be told from code.
    std::optional<std::string> unreadable_source() const {
        std::set<unsigned> ids;
        for (const auto& [range, statement] : instructions_) {
            for (const DebugLine* line : statement->lines) {
                ids.insert(line->file);
            }
        }
        for (const unsigned id : ids) {
            if (!std::ifstream(info_.files.at(id))) {
                return info_.files.at(id);
            }
        }
        return std::nullopt;
    }

    // Why the debug file cannot describe this image, or nothing when it can.
    std::optional<std::string> mismatch() const {
        const std::size_t described = described_image_size(info_);
        if (described != image_.size()) {
            return "the debug file describes a " + std::to_string(described) + "-byte image, the image has " +
                   std::to_string(image_.size()) + " bytes";
        }
        for (const auto& [range, statement] : instructions_) {
            const std::size_t at = offset(range);
            // An empty entry may be another processor's opcode of any length; every documented
            // 6502 opcode has exactly the length the assembler wrote.
            if (opcode_map[image_[at]].kind != OpcodeKind::empty && opcode_length(image_[at]) != range.size) {
                char opcode[8];
                std::snprintf(opcode, sizeof opcode, "$%02X", static_cast<unsigned>(image_[at]));
                return position(*written_line(range, *statement)) + " assembled to " + std::to_string(range.size) +
                       " bytes, but the image has opcode " + opcode + " there, which takes " +
                       std::to_string(opcode_length(image_[at]));
            }
        }
        return std::nullopt;
    }

    // Refusals and warnings on standard error; the exit status.
    int run() {
        int problems = 0;
        for (const auto& [range, statement] : instructions_) {
            const std::size_t at = offset(range);
            if (const auto reason = refusal(image_[at])) {
                report(range, *statement, *reason);
                ++problems;
            } else if (const auto warning = or_trap(image_, at)) {
                const bool silenced = std::any_of(statement->lines.begin(), statement->lines.end(),
                                                  [&](const DebugLine* line) { return marked_or_ok(text_of(*line)); }) ||
                                      marked_or_ok(text_of(*written_line(range, *statement)));
                if (!silenced) {
                    report(range, *statement, *warning);
                }
            }
        }
        return problems == 0 ? 0 : 1;
    }

private:
    std::size_t offset(const Range& range) const { return *info_.segments.at(range.seg).image_offset + range.start; }

    std::string position(const DebugLine& line) const {
        return info_.files.at(line.file) + ":" + std::to_string(line.line);
    }

    std::string text_of(const DebugLine& line) const {
        const std::string* text = sources_.line(info_.files.at(line.file), line.line);
        return text ? *text : std::string();
    }

    // The line the programmer wrote: the statement's own source line, or else the nearest
    // enclosing one (the macro invocation).
    const DebugLine* written_line(const Range& range, const Statement& statement) const {
        const DebugLine* written = nullptr;
        for (const DebugLine* line : statement.lines) {
            if (line->type == 0) {
                written = line;
            }
        }
        if (!written) {
            std::optional<Range> nearest;
            for (const auto& [outer, enclosing] : statements_) {
                if (outer == range || !outer.contains(range) || (nearest && !nearest->contains(outer))) {
                    continue;
                }
                for (const DebugLine* line : enclosing.lines) {
                    if (line->type == 0) {
                        written = line;
                        nearest = outer;
                    }
                }
            }
        }
        return written ? written : statement.lines.front();
    }

    // "file:line: message", with the macro's own line beside it when the statement came from one.
    void report(const Range& range, const Statement& statement, const std::string& text) const {
        const DebugLine* shown = written_line(range, statement);
        const DebugLine* macro_line = nullptr;
        for (const DebugLine* line : statement.lines) {
            if (line->type == 2) {
                macro_line = line;
            }
        }
        std::string message = position(*shown) + ": " + text;
        if (macro_line && macro_line != shown) {
            message += " [macro line " + position(*macro_line) + "]";
        }
        std::fprintf(stderr, "%s\n", message.c_str());
    }

    const DebugInfo& info_;
    const std::vector<uint8_t>& image_;
    mutable SourceFiles sources_;  // source text, read on first use
    std::map<Range, Statement> statements_;
    std::vector<std::pair<Range, const Statement*>> instructions_;
};

const ToolUsage usage{
    "tavi3-check", "PROGRAM.dbg PROGRAM.bin",
    "Checks a program assembled with ca65 -g and linked with ld65 --dbgfile: every instruction the\n"
    "machine does not carry out is refused with its file and line (\"x.s:12: PHA does nothing on\n"
    "this machine\"). An abs,X or abs,Y access whose base has bits set in its low byte gets a\n"
    "warning, since the machine merges the index by OR; a comment containing \"or-ok\" on the line\n"
    "silences it. Data (.byte, .word, .res, ...) is never checked. The two files must come from\n"
    "the same link, and the check runs in the folder where ca65 ran (the debug file names the\n"
    "sources relative to it).",
    {},
    "Exit status: 0 when nothing was refused (warnings included), 1 when something was, 2 when\n"
    "the files cannot be read or do not belong together."};

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> files;
    switch (parse_operands(argc, argv, usage, 2, files)) {
        case CommandLine::help: return 0;
        case CommandLine::error: return 2;
        case CommandLine::run: break;
    }
    if (files.size() != 2) {
        usage_error(usage, "give the debug file and the image");
        return 2;
    }
    const auto info = read_debug_info(files[0]);
    std::ifstream image_file(files[1], std::ios::binary);
    if (!info || !image_file) {
        std::fprintf(stderr, "tavi3-check: cannot read %s\n", info ? files[1] : files[0]);
        return 2;
    }
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(image_file)), std::istreambuf_iterator<char>());
    if (info->lines.empty() && !image.empty()) {
        // Without line information nothing could be checked, and silence would read as a pass.
        std::fprintf(stderr, "tavi3-check: %s has no source lines: assemble with ca65 -g\n", files[0]);
        return 2;
    }
    Check check(*info, image);
    if (const auto file = check.unreadable_source()) {
        std::fprintf(stderr, "tavi3-check: cannot read %s, named by %s: run the check in the folder where ca65 ran\n",
                     file->c_str(), files[0]);
        return 2;
    }
    if (const auto why = check.mismatch()) {
        std::fprintf(stderr, "tavi3-check: %s and %s do not belong together: %s (both must come from one ld65 run)\n",
                     files[0], files[1], why->c_str());
        return 2;
    }
    return check.run();
}
