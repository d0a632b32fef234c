// tavi3-pack: packs a program laid out as it runs (longer than the 3584 bytes the machine loads)
// into an image that unpacks itself at start-up.
//
//   tavi3-pack RUNNING.bin IMAGE.bin
//
// RUNNING.bin holds memory from $0000 as the program wants it once started; its bytes from FROM
// to its end (TOP) are packed. FROM is the word the program keeps at $0038 (the unpacking's stop
// address), and the word at $0036 must be TOP - 1 (where the unpacking writes first).
//
// The unpacking goes backwards: it writes the code from TOP - 1 down, and reads the packed bytes
// from the data's end down. Read in that order, the data is a stream of bytes, some of which hold
// bits (8 at a time, taken from the top bit down, each such byte read when its first bit is
// needed). Each item starts with a bit:
//
//   0  one byte of code: the next byte
//   1  a copy: the length - 1 and then (the distance - 1) / 256 + 1, each as a gamma code, then a
//      byte: the low byte of 65536 - the distance. The copy's bytes are the code already written
//      that far above, the highest first (a distance shorter than the length repeats bytes).
//
// A gamma code for n (1-255): for each bit of n below its top one, from the highest, a 0 and the
// bit; then a 1. A length is 2-256, a distance 1-4096.
//
// The parse is the shortest (by dynamic programming over the bits). The bytes right above FROM
// that would make the unpacking overwrite data it has not read yet are left as they are, in their
// place: the data starts above them, and the stop address the tool writes at $0038 is the data's
// start. The data's end goes at $0034 (the read pointer). The image is RUNNING.bin up to those
// bytes, then the data. The tool runs that very unpacking on the image and fails when a write
// would overwrite unread data, when a copy would read outside the code already written, when the
// result is not RUNNING.bin, or when the image would pass 3584 bytes.
//
// Exit status 0 when the image was written, 1 when the program cannot be packed, 2 on a usage
// error or a file that cannot be read or written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "options.h"

namespace {

const ToolUsage usage{"tavi3-pack", "RUNNING.bin IMAGE.bin",
                      "Packs a program laid out as it runs (its bytes from the address in its word at $0038 on) "
                      "into an image of at most 3584 bytes that unpacks itself backwards in place: bytes and "
                      "copies of bytes already unpacked, told apart by one bit, lengths and distances in gamma "
                      "codes.",
                      {}, "Exit status: 0 written, 1 does not pack or fit, 2 usage or file error."};

constexpr std::size_t kImageMax = 0x0E00;
constexpr std::size_t kReadEnd = 0x34;   // the read pointer: the data's end
constexpr std::size_t kWrite = 0x36;     // the write pointer: TOP - 1
constexpr std::size_t kStop = 0x38;      // FROM as linked; the data's start once packed
constexpr std::size_t kMaxLength = 256;  // a gamma code holds at most 255: the length - 1
constexpr std::size_t kMaxDistance = 4096;

bool fail(const std::string& message) {
    std::fprintf(stderr, "tavi3-pack: %s\n", message.c_str());
    return false;
}

std::size_t word_at(const std::vector<uint8_t>& mem, std::size_t at) {
    return std::size_t{mem[at]} | std::size_t{mem[at + 1]} << 8;
}

std::size_t gamma_bits(std::size_t n) {
    std::size_t bits = 0;
    for (std::size_t v = n; v > 1; v /= 2) {
        bits += 2;
    }
    return bits + 1;
}

std::size_t distance_code(std::size_t distance) {
    return (distance - 1) / 256 + 1;
}

// One item of the parse: a byte of code (length 1, distance 0) or a copy.
struct Item {
    std::size_t length = 1;
    std::size_t distance = 0;
};

// The shortest parse of `code` (in the order the unpacking writes it) for each of its prefixes:
// from[i] is the last item of the best parse of the first i bytes.
std::vector<Item> best_parse(const std::vector<uint8_t>& code) {
    const std::size_t n = code.size();
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> cost(n + 1, kNone);
    std::vector<Item> from(n + 1);
    cost[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (cost[i + 1] > cost[i] + 9) {
            cost[i + 1] = cost[i] + 9;
            from[i + 1] = {1, 0};
        }
        for (std::size_t distance = 1; distance <= std::min(i, kMaxDistance); ++distance) {
            std::size_t length = 0;
            while (i + length < n && length < kMaxLength && code[i + length] == code[i + length - distance]) {
                ++length;
            }
            const std::size_t fixed = cost[i] + 1 + gamma_bits(distance_code(distance)) + 8;
            for (std::size_t l = 2; l <= length; ++l) {
                const std::size_t c = fixed + gamma_bits(l - 1);
                if (c < cost[i + l]) {
                    cost[i + l] = c;
                    from[i + l] = {l, distance};
                }
            }
        }
    }
    return from;
}

// The bytes in the order the unpacking reads them.
class Stream {
public:
    void bit(bool b) {
        if (used_ == 8) {
            at_ = bytes_.size();
            bytes_.push_back(0);
            used_ = 0;
        }
        if (b) {
            bytes_[at_] = static_cast<uint8_t>(bytes_[at_] | (0x80u >> used_));
        }
        ++used_;
    }
    void gamma(std::size_t n) {
        std::size_t top = 1;
        while (top * 2 <= n) {
            top *= 2;
        }
        for (top /= 2; top > 0; top /= 2) {
            bit(false);
            bit((n & top) != 0);
        }
        bit(true);
    }
    void byte(uint8_t b) { bytes_.push_back(b); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t at_ = 0;
    std::size_t used_ = 8;
};

// The stream for the first `n` bytes of `code` (in the unpacking's order), from the parse.
std::vector<uint8_t> encode(const std::vector<uint8_t>& code, const std::vector<Item>& from, std::size_t n) {
    std::vector<Item> items;
    for (std::size_t i = n; i > 0; i -= from[i].length) {
        items.push_back(from[i]);
    }
    std::reverse(items.begin(), items.end());
    Stream stream;
    std::size_t at = 0;
    for (const Item& item : items) {
        if (item.distance == 0) {
            stream.bit(false);
            stream.byte(code[at]);
        } else {
            stream.bit(true);
            stream.gamma(item.length - 1);
            stream.gamma(distance_code(item.distance));
            stream.byte(static_cast<uint8_t>((0x10000 - item.distance) & 0xFF));
        }
        at += item.length;
    }
    return stream.bytes();
}

// The start-up unpacking, as the machine runs it, on a copy of the memory (the image, with room
// up to TOP): true when every write lands at or above the unread data, every copy reads code
// already written, and the result is `want` (the code from FROM to TOP).
bool unpack(std::vector<uint8_t> mem, std::size_t from, const std::vector<uint8_t>& want, bool quiet) {
    const std::size_t top = from + want.size();
    const std::size_t stop = word_at(mem, kStop);
    std::size_t read = word_at(mem, kReadEnd);
    std::size_t write = word_at(mem, kWrite) + 1;
    uint8_t bits = 0;
    int left = 0;
    bool ok = true;
    auto problem = [&](const char* message) {
        if (ok && !quiet) {
            fail(message);
        }
        ok = false;
    };
    auto get = [&]() -> uint8_t {
        if (read == stop) {
            problem("the data ends inside an item");
            return 0;
        }
        return mem[--read];
    };
    auto get_bit = [&]() {
        if (left == 0) {
            bits = get();
            left = 8;
        }
        --left;
        const bool b = (bits & 0x80) != 0;
        bits = static_cast<uint8_t>(bits << 1);
        return b;
    };
    auto get_gamma = [&]() {
        std::size_t n = 1;
        while (ok && !get_bit()) {
            n = n * 2 + (get_bit() ? 1 : 0);
            if (n > 255) {
                problem("a gamma code passes 255");
            }
        }
        return n;
    };
    auto put = [&](uint8_t b) {
        if (write == from) {
            problem("the data unpacks to more bytes than the program has");
            return;
        }
        mem[--write] = b;
        if (write < read) {
            problem("the unpacking would overwrite data it has not read");
        }
    };
    while (ok && read != stop) {
        if (!get_bit()) {
            put(get());
            continue;
        }
        const std::size_t length = get_gamma() + 1;
        const std::size_t code = get_gamma();
        const std::size_t distance = code * 256 - std::size_t{get()};
        const std::size_t source = write + distance;
        for (std::size_t k = 0; ok && k < length; ++k) {
            if (source - 1 - k >= top) {
                problem("a copy reaches outside the bytes already written");
                break;
            }
            put(mem[source - 1 - k]);
        }
    }
    if (!ok) {
        return false;
    }
    if (write != stop || !std::equal(want.begin(), want.end(), mem.begin() + static_cast<long>(from))) {
        if (!quiet) {
            fail("the data does not unpack to the program");
        }
        return false;
    }
    return true;
}

bool run(const char* running_path, const char* image_path) {
    std::ifstream in(running_path, std::ios::binary);
    if (!in) {
        return fail(std::string("cannot read ") + running_path);
    }
    std::vector<uint8_t> running((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (running.size() <= kStop + 1) {
        return fail(std::string(running_path) + " ends in page zero: nothing to pack");
    }
    const std::size_t from = word_at(running, kStop);
    const std::size_t top = running.size();
    if (from < kStop + 2 || from >= top) {
        return fail("the word at $0038 is not an address inside the program");
    }
    if (word_at(running, kWrite) + 1 != top) {
        return fail("the word at $0036 is not the program's last byte");
    }
    const std::vector<uint8_t> region(running.begin() + static_cast<long>(from), running.end());
    const std::vector<uint8_t> backwards(region.rbegin(), region.rend());
    const std::vector<Item> parse = best_parse(backwards);

    // The fewest bytes left as they are above FROM for which the unpacking never overwrites data
    // it has not read yet.
    for (std::size_t kept = 0; kept < region.size(); ++kept) {
        const std::vector<uint8_t> consumed = encode(backwards, parse, region.size() - kept);
        const std::size_t start = from + kept;
        const std::size_t end = start + consumed.size();
        std::vector<uint8_t> mem(std::max(top, end), 0);
        std::copy(running.begin(), running.begin() + static_cast<long>(start), mem.begin());
        std::copy(consumed.rbegin(), consumed.rend(), mem.begin() + static_cast<long>(start));
        mem[kReadEnd] = static_cast<uint8_t>(end & 0xFF);
        mem[kReadEnd + 1] = static_cast<uint8_t>(end >> 8);
        mem[kStop] = static_cast<uint8_t>(start & 0xFF);
        mem[kStop + 1] = static_cast<uint8_t>(start >> 8);
        if (!unpack(mem, from, region, true)) {
            continue;
        }
        if (end > kImageMax) {
            return fail("the packed image takes " + std::to_string(end) + " bytes, " +
                        std::to_string(end - kImageMax) + " more than the machine loads");
        }
        if (!unpack(mem, from, region, false)) {
            return false;
        }
        std::ofstream out(image_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mem.data()), static_cast<long>(end));
        if (!out) {
            return fail(std::string("cannot write ") + image_path);
        }
        std::printf("tavi3-pack: %zu bytes from $%04zX packed to %zu (%zu kept as they are); image %zu bytes\n",
                    region.size(), from, consumed.size(), kept, end);
        return true;
    }
    return fail("no way found to unpack the program in place");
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
