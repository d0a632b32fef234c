// Single-step vectors from an external 6502 test set, kept only where the 6502's recorded result
// is also this machine's. They cannot see where the machine differs on purpose (the tables in
// instructions_test.cpp do); they catch slips in the many ordinary cases.
//
// The vectors are not part of this repository: they are read from $TAVI3_PEER_TESTS, or from the
// shared folder beside the checkout; without either the test reports itself skipped, or fails
// when CI is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path vectors_folder() {
    if (const char* folder = std::getenv("TAVI3_PEER_TESTS")) {
        return folder;
    }
    return TAVI3_PEER_TESTS_DIR;
}

void set_registers(Registers& r, const json& state) {
    r.PC = state["pc"].get<uint16_t>();
    r.SP = state["sp"].get<uint16_t>();
    r.A = state["a"].get<uint8_t>();
    r.X = state["x"].get<uint8_t>();
    r.Y = state["y"].get<uint8_t>();
    const auto p = state["p"].get<unsigned>();
    r.C = p & 1;
    r.Z = (p >> 1) & 1;
    r.I = (p >> 2) & 1;
    r.D = (p >> 3) & 1;
    r.B = (p >> 4) & 1;
    r.V = (p >> 6) & 1;
    r.N = (p >> 7) & 1;
}

// Returns what differs, or an empty string.
std::string compare(const json& expect, const std::string& checks) {
    std::ostringstream out;
    const auto field = [&](const char* name, unsigned got) {
        if (expect[name].get<unsigned>() != got) {
            out << ' ' << name << " got " << got << " expected " << expect[name].get<unsigned>();
        }
    };
    field("pc", machine.PC);
    field("sp", machine.SP);
    field("a", machine.A);
    field("x", machine.X);
    field("y", machine.Y);
    const auto p = expect["p"].get<unsigned>();
    const struct { char letter; int bit; uint8_t value; } flags[] = {
        {'C', 0, machine.C}, {'Z', 1, machine.Z}, {'I', 2, machine.I}, {'D', 3, machine.D},
        {'B', 4, machine.B}, {'V', 6, machine.V}, {'N', 7, machine.N},
    };
    // The check list is "pc sp a x y ram" followed by the flag letters compared.
    const std::string flag_letters = checks.substr(checks.find("ram") + 3);
    for (const auto& flag : flags) {
        if (flag_letters.find(flag.letter) != std::string::npos && ((p >> flag.bit) & 1u) != flag.value) {
            out << ' ' << flag.letter << " got " << int{flag.value};
        }
    }
    for (const auto& pair : expect["ram"]) {
        const auto address = pair[0].get<uint16_t>();
        if (machine.ram[address] != pair[1].get<uint8_t>()) {
            out << " ram[" << address << "] got " << int{machine.ram[address]} << " expected " << pair[1].get<int>();
        }
    }
    return out.str();
}

TEST_F(MachineTest, ExternalSingleStepVectorsPassWhole) {
    const fs::path folder = vectors_folder();
    if (!fs::is_directory(folder)) {
        // Under CI a missing folder is a broken set-up, never a pass.
        if (std::getenv("CI") != nullptr) {
            FAIL() << "no single-step vectors at " << folder << " (CI is set: they must be there)";
        }
        GTEST_SKIP() << "no single-step vectors at " << folder << " (set TAVI3_PEER_TESTS to their folder)";
    }
    bus_observer = nullptr;
    std::size_t cases = 0;
    std::size_t failures = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".jsonl") {
            continue;
        }
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            const json vector = json::parse(line);
            // Bytes the case does not name may hold anything: give them a pattern, not zeros.
            for (std::size_t i = 0; i < RAM_SIZE; ++i) {
                machine.ram[i] = static_cast<uint8_t>(i * 151 + 7);
            }
            for (const auto& pair : vector["init"]["ram"]) {
                machine.ram[pair[0].get<uint16_t>()] = pair[1].get<uint8_t>();
            }
            set_registers(machine, vector["init"]);
            cpu_step();
            ++cases;
            const std::string difference = compare(vector["expect"], vector["check"].get<std::string>());
            if (!difference.empty() && ++failures <= 20) {
                ADD_FAILURE() << vector["src"].get<std::string>() << ':' << difference;
            }
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << cases << " cases";
    EXPECT_GT(cases, 10000u) << "the vector folder looks incomplete";
}

}  // namespace
