// tavi3-pack: packs a program laid out as it runs (longer than the 3584 bytes the machine loads)
// into an image that unpacks itself at start-up.
//
//   tavi3-pack RUNNING.bin IMAGE.bin
//
// RUNNING.bin holds memory from $0000 as the program wants it once started. Its bytes from FROM
// to its end are packed two ways. First, read from the top down, a run of at least a few bytes
// equal to the bytes at most 255 above it becomes a copy: the copy value, then 256 - its length,
// then the distance (read in that order, going down). Then the rest is packed by pairs: a byte
// value stands for a pair of symbols (bytes or other such values), chosen most frequent first
// while a pair saves bytes. The values that never occur there go first (the escape and the copy
// value take the first two); then the rarest values are taken, and their own occurrences are
// written behind an escape value (which unpacks the byte before it as it is). FROM is $0200; the
// tables go at T = $0140, as the program's unpacking expects them:
//
//   T      the values standing for pairs (at most 61), the copy value at T+61, the escape at
//          T+62, the count of pairs at T+63
//   T+64   the left symbols, T+128 the right ones
//   $0034  the address just past the packed data (the unpacking's read pointer in page zero)
//
// The image is RUNNING.bin up to FROM, with the tables filled in, then the packed data. The
// program's own start-up code unpacks it backwards, from the data's last byte to the program's
// last byte, pushing the left symbol of a pair and going on with the right one, and copying a
// copy's bytes from the code it already wrote; its writes stay above the data not yet read,
// since every symbol stands for at least one byte (a copy's three bytes for at least four). The
// tool runs that very unpacking on the image and fails when it would overwrite unread data, when
// a copy would read outside the code already written, when the result is not RUNNING.bin, or
// when the image would pass $0E00. A few variants are packed and the shortest kept.
//
// Exit status 0 when the image was written, 1 when the program cannot be packed, 2 on a usage
// error or a file that cannot be read or written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

namespace {

const ToolUsage usage{"tavi3-pack", "RUNNING.bin IMAGE.bin",
                      "Packs a program laid out as it runs (its bytes from $0200 on) into an image of at "
                      "most 3584 bytes that unpacks itself (copies of bytes already unpacked, pair tables at $0140).",
                      {}, "Exit status: 0 written, 1 does not pack or fit, 2 usage or file error."};

constexpr std::size_t kImageMax = 0x0E00;
constexpr std::size_t kPairsMax = 61;
constexpr std::size_t kReadEnd = 0x34;  // the unpacking's read pointer, in page zero

bool fail(const std::string& message) {
    std::fprintf(stderr, "tavi3-pack: %s\n", message.c_str());
    return false;
}

struct Tables {
    std::vector<uint8_t> codes, left, right;
    uint8_t escape = 0;
    uint8_t copy = 0;
};

// Symbols while packing: a byte as it is (0-255), a byte behind the escape (kEscaped + byte), or a
// value standing for a pair (kCode + value).
constexpr int kEscaped = 0x100;
constexpr int kCode = 0x200;
constexpr int kCopy = 0x10000;  // kCopy + k: copies[k], a run of bytes the unpacking already wrote

// A run of `length` bytes (at most 255) equal to the bytes `distance` (at most 255) above them:
// the unpacking copies them from the output it already wrote, the highest first.
struct Copy {
    std::size_t top = 0;  // the run's highest byte, as an offset from FROM
    std::size_t distance = 0;
    std::size_t length = 0;
};

bool is_copy(int symbol) {
    return symbol >= kCopy;
}

// Finds copies greedily from the top down, the longest first, at least `min_length` bytes long
// (one costs three bytes: the copy value, the length, the distance).
std::vector<int> find_copies(const std::vector<uint8_t>& program, std::size_t min_length, std::vector<Copy>& copies) {
    std::vector<int> down;  // the symbols from the top down
    const std::size_t n = program.size();
    std::size_t i = n;
    while (i > 0) {
        const std::size_t top = i - 1;
        Copy best;
        for (std::size_t distance = 1; top + distance < n && distance < 256; ++distance) {
            std::size_t length = 0;
            while (length < 255 && length <= top && program[top - length] == program[top - length + distance]) {
                ++length;
            }
            if (length > best.length) {
                best = {top, distance, length};
            }
        }
        if (best.length >= min_length) {
            down.push_back(kCopy + static_cast<int>(copies.size()));
            copies.push_back(best);
            i -= best.length;
        } else {
            down.push_back(program[top]);
            --i;
        }
    }
    return {down.rbegin(), down.rend()};
}

// Replaces the most frequent pair of symbols with a value standing for it while that saves bytes:
// first the values that never occur in the program, then, once those are used up, the value that
// occurs least, whose occurrences from then on are written behind the escape value (two bytes).
// A value that a pair holds as a byte can no longer stand for a pair.
// The greedy choice is not the best one, and a small change to the program can move the result
// by a few bytes either way: `last_tie` takes the last of equally frequent pairs instead of the
// first, and a pair must save at least `min_gain` bytes. run() tries a few and keeps the shortest.
std::vector<uint8_t> pack_pairs(const std::vector<uint8_t>& program, Tables& tables, bool last_tie, int min_gain,
                                std::size_t min_copy) {
    std::vector<Copy> copies;
    std::vector<int> data = find_copies(program, min_copy, copies);
    std::array<bool, 256> taken{};  // occurs in the program, stands for a pair, or is the escape
    for (uint8_t b : program) {
        taken[b] = true;
    }
    std::vector<int> unused;
    for (int value = 0; value < 256; ++value) {
        if (!taken[value]) {
            unused.push_back(value);
        }
    }
    if (unused.size() < 2) {
        return program;  // no values left for the escape and copies: nothing packed
    }
    tables.escape = static_cast<uint8_t>(unused.front());
    unused.erase(unused.begin());
    std::array<bool, 256> locked{};  // held as a byte by a pair, the escape or the copy value
    locked[tables.escape] = true;
    if (unused.empty()) {
        return program;  // no value left for copies: nothing packed
    }
    tables.copy = static_cast<uint8_t>(unused.front());
    unused.erase(unused.begin());
    locked[tables.copy] = true;
    for (int value : unused) {
        taken[value] = false;
    }
    while (tables.codes.size() < kPairsMax) {
        std::map<std::pair<int, int>, int> counts;
        for (std::size_t i = 0; i + 1 < data.size(); ++i) {
            if (is_copy(data[i]) || is_copy(data[i + 1]) || (data[i] & kEscaped) != 0 ||
                (data[i + 1] & kEscaped) != 0) {
                continue;
            }
            // a run like "aaa" holds one "aa" that can be replaced, not two
            if (i > 0 && data[i - 1] == data[i] && data[i] == data[i + 1] && (i < 2 || data[i - 2] != data[i])) {
                continue;
            }
            ++counts[{data[i], data[i + 1]}];
        }
        auto best = counts.end();
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            if (best == counts.end() || it->second > best->second || (last_tie && it->second == best->second)) {
                best = it;
            }
        }
        if (best == counts.end()) {
            break;
        }
        int value = -1;
        int cost = 0;
        if (!unused.empty()) {
            value = unused.front();
        } else {
            std::array<int, 256> occurrences{};
            for (int symbol : data) {
                if (symbol < kEscaped) {
                    ++occurrences[symbol];
                }
            }
            for (int v = 0; v < 256; ++v) {
                const bool is_code = std::find(tables.codes.begin(), tables.codes.end(), v) != tables.codes.end();
                if (!locked[v] && !is_code && (value < 0 || occurrences[v] < occurrences[value])) {
                    value = v;
                }
            }
            if (value < 0) {
                break;
            }
            cost = occurrences[value];
        }
        if (best->second - 3 - cost < min_gain) {
            break;
        }
        if (!unused.empty()) {
            unused.erase(unused.begin());
        }
        const auto [a, b] = best->first;
        std::vector<int> out;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (i + 1 < data.size() && data[i] == a && data[i + 1] == b) {
                out.push_back(kCode + value);
                ++i;
            } else if (data[i] == value) {
                out.push_back(kEscaped + value);
            } else {
                out.push_back(data[i]);
            }
        }
        data = std::move(out);
        for (int symbol : {a, b}) {
            if (symbol < kEscaped) {
                locked[symbol] = true;
            }
        }
        tables.codes.push_back(static_cast<uint8_t>(value));
        tables.left.push_back(static_cast<uint8_t>(a & 0xFF));
        tables.right.push_back(static_cast<uint8_t>(b & 0xFF));
    }
    std::vector<uint8_t> bytes;
    for (int symbol : data) {
        if (is_copy(symbol)) {
            const Copy& copy = copies[static_cast<std::size_t>(symbol - kCopy)];
            bytes.push_back(static_cast<uint8_t>(copy.distance));  // read last, going backwards
            bytes.push_back(static_cast<uint8_t>(256 - copy.length));  // counted up to 0
            bytes.push_back(tables.copy);
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(symbol & 0xFF));
        if ((symbol & kEscaped) != 0) {
            bytes.push_back(tables.escape);  // read first, going backwards
        }
    }
    return bytes;
}

// The start-up unpacking, as the machine runs it, on a copy of the memory: true when every write
// lands at or above the unread data and the result is `want`.
bool unpack(std::vector<uint8_t> mem, std::size_t data_start, std::size_t data_end, std::size_t from,
            const Tables& tables, const std::vector<uint8_t>& want) {
    std::size_t read = data_end;
    std::size_t write = from + want.size();
    std::vector<uint8_t> stack;
    while (read != data_start) {
        const uint8_t symbol = mem[--read];
        if (symbol == tables.escape) {
            if (read == data_start || write == from) {
                return fail("the data ends in an escape");
            }
            mem[--write] = mem[--read];
            if (write < read) {
                return fail("the unpacking would overwrite data it has not read");
            }
            continue;
        }
        if (symbol == tables.copy) {  // the length, then the distance
            if (read - data_start < 2) {
                return fail("the data ends in a copy");
            }
            std::size_t length = 256 - std::size_t{mem[--read]};
            const std::size_t distance = mem[--read];
            for (; length > 0; --length) {
                if (write == from || write - 1 + distance >= from + want.size()) {
                    return fail("a copy reaches outside the bytes already written");
                }
                --write;
                mem[write] = mem[write + distance];
                if (write < read) {
                    return fail("the unpacking would overwrite data it has not read");
                }
            }
            continue;
        }
        stack.push_back(symbol);
        while (!stack.empty()) {
            const uint8_t top = stack.back();
            stack.pop_back();
            auto code = std::find(tables.codes.begin(), tables.codes.end(), top);
            if (code != tables.codes.end()) {
                const auto k = static_cast<std::size_t>(code - tables.codes.begin());
                stack.push_back(tables.left[k]);
                stack.push_back(tables.right[k]);
                if (stack.size() > 256) {
                    return fail("the pairs nest deeper than the 256-byte unpacking stack");
                }
                continue;
            }
            if (write == from) {
                return fail("the data unpacks to more bytes than the program has");
            }
            mem[--write] = top;
            if (write < read) {
                return fail("the unpacking would overwrite data it has not read");
            }
        }
    }
    if (write != from || !std::equal(want.begin(), want.end(), mem.begin() + static_cast<long>(from))) {
        return fail("the data does not unpack to the program");
    }
    return true;
}

bool run(const char* running_path, const char* image_path) {
    std::ifstream in(running_path, std::ios::binary);
    if (!in) {
        return fail(std::string("cannot read ") + running_path);
    }
    std::vector<uint8_t> running((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t from = 0x200;
    const std::size_t t = 0x140;
    if (running.size() <= from) {
        return fail(std::string(running_path) + " ends before $0200: nothing to pack");
    }
    const std::vector<uint8_t> region(running.begin() + static_cast<long>(from), running.end());
    Tables tables;
    std::vector<uint8_t> data;
    for (std::size_t min_copy = 4; min_copy <= 8; ++min_copy) {
        for (bool last_tie : {false, true}) {
            for (int min_gain = 1; min_gain <= 4; ++min_gain) {
                Tables tried;
                std::vector<uint8_t> packed = pack_pairs(region, tried, last_tie, min_gain, min_copy);
                if (data.empty() || packed.size() < data.size()) {
                    data = std::move(packed);
                    tables = std::move(tried);
                }
            }
        }
    }

    std::vector<uint8_t> mem(0x2000, 0);
    std::copy(running.begin(), running.begin() + static_cast<long>(from), mem.begin());
    for (std::size_t k = 0; k < tables.codes.size(); ++k) {
        mem[t + k] = tables.codes[k];
        mem[t + 64 + k] = tables.left[k];
        mem[t + 128 + k] = tables.right[k];
    }
    mem[t + 61] = tables.copy;
    mem[t + 62] = tables.escape;
    mem[t + 63] = static_cast<uint8_t>(tables.codes.size());
    // Right after FROM: every symbol stands for at least one byte, so the bytes still to be
    // written always reach above the data still to be read.
    const std::size_t end = from + data.size();
    if (end > kImageMax) {
        return fail("the packed image takes " + std::to_string(end) + " bytes, " +
                    std::to_string(end - kImageMax) + " more than the machine loads");
    }
    std::copy(data.begin(), data.end(), mem.begin() + static_cast<long>(from));
    mem[kReadEnd] = static_cast<uint8_t>(end & 0xFF);
    mem[kReadEnd + 1] = static_cast<uint8_t>(end >> 8);
    if (!unpack(mem, from, end, from, tables, region)) {
        return false;
    }
    std::ofstream out(image_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mem.data()), static_cast<long>(end));
    if (!out) {
        return fail(std::string("cannot write ") + image_path);
    }
    std::printf("tavi3-pack: %zu bytes from $%04zX packed to %zu (%zu pairs); image %zu bytes\n",
                region.size(), from, data.size(), tables.codes.size(), end);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> operands;
    switch (parse_operands(argc, argv, usage, 2, operands)) {
        case CommandLine::help: return 0;
        case CommandLine::error: return 2;
        case CommandLine::run: break;
    }
    if (operands.size() != 2) {
        usage_error(usage, "RUNNING.bin and IMAGE.bin are both needed");
        return 2;
    }
    return run(operands[0], operands[1]) ? 0 : 1;
}
