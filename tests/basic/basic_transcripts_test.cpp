// Golden transcripts of the BASIC image, run on the real emulator.
//
// Each session is a pair in tests/basic/sessions/: NAME.keys, the keys piped into `tavi3` (a line
// break is Enter, an apostrophe types the double quote), and NAME.out, everything the emulator
// must print: the display echo (standard error) followed by the end line (standard output), byte
// for byte, "\r\n" included. Every session ends with BYE, so the machine halts and the process
// ends by itself; one that does not end within the deadline fails.
//
// A .keys file may begin with the line "@example FILE": that line stands for the keys of
// programs/basic/examples/FILE, so the sample programs that users get are the ones tested.
//
// To re-record after a deliberate change, run the test binary with TAVI3_UPDATE_GOLDEN=1 (as
// for every golden file, tests/golden.h) and read the diff of the .out files before committing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <cctype>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "golden.h"

namespace {

namespace fs = std::filesystem;

const fs::path SESSIONS = TAVI3_BASIC_SESSIONS_DIR;
const fs::path EXAMPLES = TAVI3_BASIC_EXAMPLES_DIR;
constexpr auto DEADLINE = std::chrono::seconds(60);  // a hang guard only; sessions take well under 1 s

std::vector<std::string> session_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SESSIONS)) {
        if (entry.path().extension() == ".keys") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The keys of a session, with an "@example FILE" first line replaced by that example's keys.
std::string session_keys(const std::string& name) {
    std::string keys = read_text_file(SESSIONS / (name + ".keys"));
    const std::string directive = "@example ";
    if (keys.starts_with(directive)) {
        const auto end = keys.find('\n');
        const std::string example = keys.substr(directive.size(), end - directive.size());
        keys = read_text_file(EXAMPLES / example) + (end == std::string::npos ? "" : keys.substr(end + 1));
    }
    return keys;
}

struct SessionRun {
    bool ended = false;  // the process ended by itself before the deadline
    int status = 0;      // its wait status, when it ended
    std::string output;  // standard error, then standard output
};

// Runs the emulator in a fresh folder holding basic.bin, with the keys as its standard input.
SessionRun run_session(const std::string& keys) {
    e2e::WorkFolder folder;
    folder.put_image(e2e::read_image("basic"));
    const e2e::Finished finished = e2e::run_emulator_to_end(folder, keys, DEADLINE);
    return {finished.status.has_value(), finished.status.value_or(0), finished.err + finished.out};
}

// The first line where two transcripts part, with the lines either side, for the failure message.
std::string first_difference(const std::string& expected, const std::string& actual) {
    std::istringstream want(expected);
    std::istringstream got(actual);
    std::string want_line;
    std::string got_line;
    for (int line = 1;; ++line) {
        const bool more_wanted = static_cast<bool>(std::getline(want, want_line));
        const bool more_got = static_cast<bool>(std::getline(got, got_line));
        if (!more_wanted && !more_got) {
            return "(the transcripts differ only in their line endings)";
        }
        if (more_wanted != more_got || want_line != got_line) {
            return "line " + std::to_string(line) + "\n  expected: " + (more_wanted ? want_line : "(end)") +
                   "\n  actual:   " + (more_got ? got_line : "(end)");
        }
    }
}

class BasicTranscript : public testing::TestWithParam<std::string> {};

TEST_P(BasicTranscript, PrintsExactlyTheRecordedOutput) {
    const std::string& name = GetParam();
    const fs::path expected_path = SESSIONS / (name + ".out");
    const SessionRun run = run_session(session_keys(name));

    ASSERT_TRUE(run.ended) << name << ": the emulator did not halt; it printed:\n" << run.output;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "wait status " << run.status;

    if (recording_golden_files()) {
        write_text_file(expected_path, run.output);
        GTEST_SKIP() << "recorded " << expected_path;
    }
    ASSERT_TRUE(fs::exists(expected_path)) << "no " << expected_path;
    const std::string expected = read_text_file(expected_path);
    EXPECT_TRUE(run.output == expected) << name << " differs at " << first_difference(expected, run.output)
                                        << "\nwhole output:\n"
                                        << run.output;
}

// A second oracle for the arithmetic: random PRINT lines checked against a 16-bit model of the
// language's expressions, written here from the language's rules rather than recorded.
struct Model {
    std::vector<std::string> tokens;
    std::size_t at = 0;
    bool divided_by_zero = false;

    static int16_t wrap(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }
    const std::string& peek() const {
        static const std::string end;
        return at < tokens.size() ? tokens[at] : end;
    }
    int16_t unary() {
        if (peek() == "-") {
            ++at;
            return wrap(-int32_t{unary()});
        }
        return wrap(std::stoi(tokens[at++]));
    }
    int16_t term() {
        int16_t value = unary();
        while (peek() == "*" || peek() == "/" || peek() == "mod") {
            const std::string op = tokens[at++];
            const int16_t right = unary();
            if (op != "*" && right == 0) {
                divided_by_zero = true;
                return 0;
            }
            // C++ truncates toward zero too, and its remainder takes the dividend's sign
            value = op == "*" ? wrap(int32_t{value} * right)
                    : op == "/" ? wrap(int32_t{value} / right)
                                : wrap(int32_t{value} % right);
        }
        return value;
    }
    int16_t sum() {
        int16_t value = term();
        while (peek() == "+" || peek() == "-") {
            const bool plus = tokens[at++] == "+";
            const int16_t right = term();
            value = wrap(plus ? int32_t{value} + right : int32_t{value} - right);
        }
        return value;
    }
    int16_t comparison() {
        int16_t value = sum();
        while (peek() == "<" || peek() == ">" || peek() == "=" || peek() == "<=" || peek() == ">=" ||
               peek() == "<>") {
            const std::string op = tokens[at++];
            const int16_t right = sum();
            value = (op == "<" && value < right) || (op == ">" && value > right) || (op == "=" && value == right) ||
                    (op == "<=" && value <= right) || (op == ">=" && value >= right) ||
                    (op == "<>" && value != right);
        }
        return value;
    }
    // AND and OR give 1 or 0, AND first; every operand is worked out (a division by zero in any
    // of them stops the line).
    int16_t logic() {
        const int16_t first = comparison();
        if (peek() != "and" && peek() != "or") {
            return first;
        }
        bool any = false;
        bool chain = first != 0;
        while (peek() == "and" || peek() == "or") {
            const bool is_and = tokens[at++] == "and";
            const bool right = comparison() != 0;
            if (is_and) {
                chain = chain && right;
            } else {
                any = any || chain;
                chain = right;
            }
        }
        return static_cast<int16_t>(any || chain);
    }
};

TEST(BasicArithmetic, RandomExpressionsAgreeWithA16BitModel) {
    std::mt19937 random(20261216);  // fixed: the same lines on every run
    const int numbers[] = {0, 1, 2, 3, 7, 10, 99, 255, 256, 1000, 32767, 32768};
    const char* operators[] = {"+", "-", "*", "/", "mod"};
    const char* comparisons[] = {"<", ">", "=", "<=", ">=", "<>"};
    auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };

    std::string keys;
    std::string expected;
    for (int lines = 0; lines < 200;) {
        Model model;
        auto operand = [&] {
            if (pick(4) == 0) {
                model.tokens.push_back("-");
            }
            model.tokens.push_back(std::to_string(pick(3) == 0 ? numbers[pick(12)] : pick(32768)));
        };
        auto chain = [&] {
            operand();
            for (int more = pick(4); more > 0; --more) {
                model.tokens.push_back(operators[pick(5)]);
                operand();
            }
        };
        auto compared = [&] {
            chain();
            if (pick(3) == 0) {
                model.tokens.push_back(comparisons[pick(6)]);
                chain();
            }
        };
        compared();
        while (pick(4) == 0) {
            model.tokens.push_back(pick(2) == 0 ? "and" : "or");
            compared();
        }
        const int16_t value = model.logic();
        std::string line = "print";
        for (const auto& token : model.tokens) {
            line += " " + token;
        }
        if (model.divided_by_zero || line.size() > 80) {
            continue;
        }
        keys += line + "\n";
        expected += line + "\n" + std::to_string(value) + "\n";
        ++lines;
    }
    const SessionRun run = run_session(keys + "bye\n");
    ASSERT_TRUE(run.ended) << run.output;

    // What the screen shows after the banner, upper case and without the prompts.
    std::string shown;
    std::istringstream lines(run.output);
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line) && !line.starts_with("> BYE")) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        shown += (line.starts_with("> ") ? line.substr(2) : line) + "\n";
    }
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    EXPECT_TRUE(shown == expected) << "differs at " << first_difference(expected, shown);
}

// Random lines of the language, valid or not, typed at the prompt: whatever they do, the BASIC
// comes back to the prompt with the program as the model says. Lines numbered 1000-1009, valid or
// not, are typed too: the model keeps those the BASIC takes (no error right after the line) and
// drops those it refuses, and a line built only of well-formed statements must never be refused
// as a syntax error. No run reaches lines 1000-1009 (no jump goes there), so the program still
// only ends; NEW and BYE are not typed, nor the quote key: keys typed while a program runs are
// type-ahead, and a quote among them stops the program and leaves the rest of its line to the
// prompt, which may start with a line number; KEY is not typed either, as it would take the keys
// of the lines typed after it. Numbers stay small, so no loop typed here runs for long.
TEST(BasicRobustness, RandomLinesComeBackToThePromptWithTheProgramIntact) {
    std::mt19937 random(14);  // fixed: the same lines on every run
    auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    auto one_of = [&pick](const std::vector<std::string>& choices) { return choices[pick(choices.size())]; };
    const std::vector<std::string> values = {"a",  "b",  "i",   "z",  "0",   "1",       "2",
                                             "7",  "10", "255", "-1", "- a", "abs - 7", "abs abs a",
                                             "at 2", "at - a", "free", "rnd 9", "peek 8160", "not a"};
    const std::vector<std::string> operators = {"+", "-", "*", "/", "mod", "=", "<", ">", "<=", "<>", ">=", "and", "or"};
    const std::vector<std::string> words = {"print", "let", "input", "if", "then", "goto", "gosub", "return",
                                            "for", "to", "step", "next", "rem", "end", "run", "list", "stop",
                                            "cont", "abs", "at", "free", "rnd", "peek", "poke", "call", "mod", "not", "a", "i", "=", "+", "*", ",", ".", "10", "255", ""};
    auto expression = [&] {
        std::string text = one_of(values);
        for (std::size_t more = pick(3); more > 0; --more) {
            text += " " + one_of(operators) + " " + one_of(values);
        }
        return text;
    };
    bool well_formed = true;  // the statements so far are all built to parse
    std::function<std::string()> statement = [&]() -> std::string {
        switch (pick(18)) {
            case 0: return "print " + expression();
            case 1: return "print " + expression() + ", " + expression() + ",";
            case 2: return one_of({"a", "b", "z"}) + " = " + expression();
            case 3: return "if " + expression() + " then " + statement();
            case 4: return "if " + expression() + " then " + one_of({"10", "20", "40", "15"});
            case 5: return "for i = " + expression() + " to " + one_of({"0", "3", "9"}) + ". print i,. next";
            case 6: return one_of({"gosub 10", "goto 20", "gosub 15", "goto 40", "gosub 30"});
            case 7: return one_of({"run", "run 20", "run 25", "list", "list 20", "list 15, 30", "cont", "stop", "end"});
            case 8: return "rem " + one_of(words) + " " + one_of(words);
            case 9: return one_of({"next", "next i", "return", "for i = 1 to 2 step -1"});
            case 10: return "input a";
            case 11: return "at " + one_of(values) + " = " + expression();
            case 12: return "poke " + one_of({"8160", "8191", "8176"}) + ", " + expression();
            default: well_formed = false; return "print " + one_of(words) + " " + one_of(values);
        }
    };
    // The program: it only ends, from wherever it starts.
    const std::string program = "10 a = a + 1\n20 if a > 3 then a = 0\n30 print 'p', a,\n40 return\n";

    struct Typed {
        std::string line;   // as typed, Enter left out
        int number;         // 1000-1009, or 0 for a line carried out at once
        bool well_formed;   // built only of statements that parse
    };
    std::vector<Typed> typed;
    std::string keys = program + "list\n";
    for (int line = 0; line < 400; ++line) {
        well_formed = true;
        std::vector<std::string> parts;
        for (std::size_t count = 1 + pick(3); count > 0; --count) {
            parts.push_back(statement());
        }
        std::string text;
        for (const auto& part : parts) {
            text += (text.empty() ? "" : ". ") + part;
        }
        if (pick(3) == 0) {  // a slip: a word put in, or the line cut short
            well_formed = false;
            const std::size_t at = pick(text.size() + 1);
            text = pick(2) == 0 ? text.substr(0, at) + " " + one_of(words) + " " + text.substr(at) : text.substr(0, at);
        }
        const int number = pick(4) == 0 ? 1000 + static_cast<int>(pick(10)) : 0;
        if (number != 0) {
            text = std::to_string(number) + " " + text;
        } else {
            const auto first_key = text.find_first_not_of(' ');
            if (first_key == std::string::npos || std::isdigit(static_cast<unsigned char>(text[first_key])) != 0) {
                text = "print " + text;  // a line number first would edit the program
            }
        }
        if (text.size() > 80) {
            text = text.substr(0, 80);  // further keys are dropped
            well_formed = false;
        }
        typed.push_back({text, number, well_formed});
        keys += text + "\n";
        if (number == 0 && text.find("input") != std::string::npos) {
            keys += "5\n";  // an answer; at the prompt, a number alone deletes a line there is none of
        }
    }
    keys += "list\nbye\n";

    const SessionRun run = run_session(keys);
    ASSERT_TRUE(run.ended) << "the BASIC did not come back; it printed:\n" << run.output;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "wait status " << run.status;
    // Every stored line parses when it runs: a syntax error in a program cannot happen.
    EXPECT_EQ(run.output.find("SYNTAX ERROR IN"), std::string::npos) << run.output;

    // Each line's echo (as the screen shows it), then what the BASIC answered right after it.
    auto shown = [](std::string text) {
        for (char& c : text) {
            c = c == '\'' ? '"' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    };
    auto squeezed = [](const std::string& text) {  // the spaces left out: LIST sets its own
        std::string out;
        std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ' '; });
        return out;
    };
    std::map<int, std::string> model;  // lines 1000-1009 as the model has them
    int taken = 0;
    int refusals = 0;
    std::size_t at = run.output.find("> LIST\r\n");
    ASSERT_NE(at, std::string::npos) << run.output;
    for (const Typed& line : typed) {
        const std::string echo = "> " + shown(line.line) + "\r\n";
        const auto found = run.output.find(echo, at);
        ASSERT_NE(found, std::string::npos) << "no echo of: " << line.line;
        at = found + echo.size();
        const bool syntax = run.output.compare(at, 14, "SYNTAX ERROR\r\n") == 0;
        EXPECT_FALSE(syntax && line.well_formed) << "refused: " << line.line;
        if (line.number == 0) {
            continue;
        }
        const bool refused = syntax || run.output.compare(at, 15, "LINE TOO LONG\r\n") == 0 ||
                             run.output.compare(at, 15, "OUT OF MEMORY\r\n") == 0;
        const std::string body = line.line.substr(line.line.find(' '));
        if (refused) {
            ++refusals;
            continue;
        }
        ++taken;
        if (body.find_first_not_of(' ') == std::string::npos) {
            model.erase(line.number);
        } else {
            model[line.number] = squeezed(shown(line.line));
        }
    }

    // The listing right after the program was typed, and the one before BYE: the program, then
    // the lines 1000-1009 the model kept (LIST sets the spaces, so they are compared without).
    const std::string listed = "10 A=A+1\r\n20 IF A>3 THEN A=0\r\n30 PRINT \"P\",A,\r\n40 RETURN\r\n";
    const auto first = run.output.find("> LIST\r\n");
    EXPECT_EQ(run.output.substr(first + 8, listed.size()), listed);
    const auto last = run.output.rfind("> LIST\r\n");
    ASSERT_EQ(run.output.substr(last + 8, listed.size()), listed);
    std::istringstream rest(run.output.substr(last + 8 + listed.size()));
    std::string row;
    for (const auto& [number, text] : model) {
        ASSERT_TRUE(std::getline(rest, row)) << "line " << number << " is missing";
        EXPECT_EQ(squeezed(row.substr(0, row.size() - 1)), text);
    }
    std::getline(rest, row);
    EXPECT_EQ(row, "> BYE\r");
    EXPECT_GE(model.size(), 3U) << "too few numbered lines were kept to test the model";
    EXPECT_GT(taken, 10) << "numbered lines taken";
    EXPECT_GT(refusals, 10) << "numbered lines refused";
}

// The sample game (higher or lower): a deck shuffled in the array with RND, each call read with
// KEY. The cards differ on every run, so the test checks what holds whatever the shuffle: the 52
// cards shown make a whole deck (each value 1 to 13 four times), each round starts from the card
// the round before drew, the deck is not in order, and the score counts exactly the rounds whose
// typed key called it right.
// What LIST prints, saved from the screen and typed back as a script after NEW, re-creates the
// program: the second listing is the first, byte for byte. The programs are the sample programs
// and lines typed as densely as keys allow, at the length limit (their listings are longer than
// what was typed: a keyword gets its spaces).
TEST(BasicListing, AListingTypedBackListsTheSame) {
    auto listing = [](const std::string& keys) {
        const SessionRun run = run_session(keys + "list\nbye\n");
        EXPECT_TRUE(run.ended) << run.output;
        const auto from = run.output.rfind("> LIST\r\n");
        const auto to = run.output.rfind("> BYE\r\n");
        EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << run.output;
        return from < to && to != std::string::npos ? run.output.substr(from + 8, to - from - 8) : std::string();
    };
    auto typed_back = [](const std::string& shown) {  // the screen's rows as keys
        std::string keys = "new\n";
        std::copy_if(shown.begin(), shown.end(), std::back_inserter(keys), [](char c) { return c != '\r'; });
        return keys;
    };
    std::vector<std::string> programs = {
        "new\n10 ifa=bthenprinta,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,a,b,c,d,e,f\n"
        "20 printa,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a,a\n"
        "30 rem  spaces    kept   inside, and words. print for to 123 'x\n"
        "40 print 'a string  with. dots', 007, -1, 65535,\n"
        "50 x=1.y=2.z=3.a=x+y+z.b=a*a.c=b/2.d=c mod 7.e=-d.f=abs e.g=not f.printg\n"
        "60 ifa<>bora>=bandnota<=b=<b=>b><bthen60\n"
        "70 fori=1to9step2.at i=rnd 9+peek 8160+free+key.next. poke 8160,1\n"
        "80 inputa,b. input'',c. list10,20. run 5. gosub 10. return. stop\n"
        "90 callabs-1. cont. printat-i. end\n95 print 'open\n"};
    for (const auto& entry : fs::directory_iterator(EXAMPLES)) {
        programs.push_back(read_text_file(entry.path()));
    }
    for (const std::string& keys : programs) {
        const std::string first = listing(keys);
        EXPECT_NE(first.find("\r\n"), std::string::npos) << "no listing for:\n" << keys;
        EXPECT_EQ(listing(typed_back(first)), first);
        std::istringstream rows(first);
        for (std::string row; std::getline(rows, row);) {
            EXPECT_LE(row.size(), 81U) << row;  // 80 characters and the "\r"
        }
    }
}

TEST(BasicExamples, HigherOrLowerDealsAWholeDeckAndCountsTheRightCalls) {
    std::mt19937 random(52);  // fixed calls, the same on every run
    std::string calls;
    for (int round = 0; round < 51; ++round) {
        calls += random() % 2 == 0 ? 'h' : 'l';
    }
    const SessionRun run = run_session(read_text_file(EXAMPLES / "cards.bas") + "run\n" + calls + "bye\n");
    ASSERT_TRUE(run.ended) << run.output;

    const std::regex round_line("CARD (\\d+) H OR L NEXT (\\d+) SCORE (\\d+)\r\n");
    std::map<int, int> deck;
    int card = -1;
    int score = 0;
    int lower = 0;  // rounds whose card came lower: none at all when the deck was not shuffled
    std::size_t rounds = 0;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), round_line);
         it != std::sregex_iterator(); ++it, ++rounds) {
        const int shown = std::stoi((*it)[1]);
        const int next = std::stoi((*it)[2]);
        ASSERT_LT(rounds, calls.size()) << run.output;
        if (rounds == 0) {
            ++deck[shown];
        } else {
            EXPECT_EQ(shown, card) << "round " << rounds + 1 << " does not start from the card drawn\n" << run.output;
        }
        ++deck[next];
        const bool right = calls[rounds] == 'h' ? next > shown : next < shown;
        score += right ? 1 : 0;
        lower += next < shown ? 1 : 0;
        EXPECT_EQ(std::stoi((*it)[3]), score) << "round " << rounds + 1 << "\n" << run.output;
        card = next;
    }
    EXPECT_EQ(rounds, 51U) << run.output;
    EXPECT_GT(lower, 0) << "the deck comes in order: not shuffled\n" << run.output;
    for (int value = 1; value <= 13; ++value) {
        EXPECT_EQ(deck[value], 4) << "cards of value " << value << "\n" << run.output;
    }
    EXPECT_NE(run.output.find("GAME OVER " + std::to_string(score) + " RIGHT OF 51\r\n> BYE"), std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Sessions, BasicTranscript, testing::ValuesIn(session_names()),
                         [](const testing::TestParamInfo<std::string>& session) { return session.param; });

}  // namespace
