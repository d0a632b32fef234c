// tavi3-check: refuses a program that uses an instruction this machine does not carry out.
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
//
// A statement is an instruction unless one of its source lines is a directive (.byte, .word,
// .res, ...): data is never checked. NOP is accepted (it behaves as on the 6502) and so is BRK
// (opcode $00 halts the machine, which is how programs end). Exit status 1 when anything was
// reported, 2 when the files cannot be read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

struct DebugInfo {
    std::map<unsigned, std::string> files;
    std::map<unsigned, std::optional<unsigned>> segment_offsets;  // image offset; none if not output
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
            info.segment_offsets[number(fields, "id")] =
                fields.count("oname") ? std::optional<unsigned>(number(fields, "ooffs")) : std::nullopt;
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

int check(const DebugInfo& info, const std::vector<uint8_t>& image) {
    // Byte ranges and the lines that produced them. Identical ranges are one statement (a macro
    // whose body is one instruction shares its span with the invocation).
    std::map<Range, Statement> statements;
    for (const DebugLine& line : info.lines) {
        if (line.type == 1) {
            continue;
        }
        for (const unsigned id : line.spans) {
            const auto span = info.spans.find(id);
            if (span == info.spans.end() || span->second.size == 0) {
                continue;
            }
            const auto offset = info.segment_offsets.find(span->second.seg);
            if (offset == info.segment_offsets.end() || !offset->second) {
                continue;  // a segment that is not in the image (BSS, ...)
            }
            statements[{span->second.seg, span->second.start, span->second.size}].lines.push_back(&line);
        }
    }

    SourceFiles sources;
    const auto position = [&](const DebugLine& line) {
        return info.files.at(line.file) + ":" + std::to_string(line.line);
    };
    const auto text_of = [&](const DebugLine& line) -> std::string {
        const std::string* text = sources.line(info.files.at(line.file), line.line);
        return text ? *text : std::string();
    };

    int problems = 0;
    for (const auto& [range, statement] : statements) {
        // Only the innermost ranges are single statements; the others are macro invocations,
        // .repeat blocks and the like that enclose them.
        const bool encloses_another = std::any_of(statements.begin(), statements.end(), [&](const auto& other) {
            return other.first != range && range.contains(other.first);
        });
        if (encloses_another) {
            continue;
        }
        const bool is_data = std::any_of(statement.lines.begin(), statement.lines.end(), [&](const DebugLine* line) {
            return first_word(text_of(*line)).starts_with('.');
        });
        if (is_data) {
            continue;
        }
        const std::size_t at = *info.segment_offsets.at(range.seg) + range.start;
        if (at >= image.size()) {
            continue;
        }
        const auto reason = refusal(image[at]);
        if (!reason) {
            continue;
        }
        // Name the line the programmer wrote: the statement's own source line, or else the
        // nearest enclosing one (the macro invocation), with the macro's line beside it.
        const DebugLine* written = nullptr;
        for (const DebugLine* line : statement.lines) {
            if (line->type == 0) {
                written = line;
            }
        }
        const DebugLine* macro_line = nullptr;
        for (const DebugLine* line : statement.lines) {
            if (line->type == 2) {
                macro_line = line;
            }
        }
        if (!written) {
            std::optional<Range> nearest;
            for (const auto& [outer, enclosing] : statements) {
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
        const DebugLine* shown = written ? written : statement.lines.front();
        std::string message = position(*shown) + ": " + *reason;
        if (macro_line && macro_line != shown) {
            message += " [macro line " + position(*macro_line) + "]";
        }
        std::fprintf(stderr, "%s\n", message.c_str());
        ++problems;
    }
    return problems == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavi3-check PROGRAM.dbg PROGRAM.bin\n");
        return 2;
    }
    const auto info = read_debug_info(argv[1]);
    std::ifstream image_file(argv[2], std::ios::binary);
    if (!info || !image_file) {
        std::fprintf(stderr, "tavi3-check: cannot read %s\n", info ? argv[2] : argv[1]);
        return 2;
    }
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(image_file)), std::istreambuf_iterator<char>());
    if (info->lines.empty() && !image.empty()) {
        // Without line information nothing could be checked, and silence would read as a pass.
        std::fprintf(stderr, "tavi3-check: %s has no source lines: assemble with ca65 -g\n", argv[1]);
        return 2;
    }
    return check(*info, image);
}
