#include "host/escape_scanner.h"

namespace {

constexpr uint8_t ESC = 0x1B;

using State = EscapeScanner::State;

bool is_control(uint8_t byte) { return byte < 0x20; }
bool is_parameter(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool is_final(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

void start_sequence(EscapeScanner& scanner) {
    scanner.state = State::escape;
    scanner.parameter_count = 0;
    scanner.intermediates = false;
}

bool parameters_are(const EscapeScanner& scanner, const char (&text)[4]) {
    if (scanner.intermediates || scanner.parameter_count != 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (scanner.parameters[i] != static_cast<uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

// A CSI's final byte: the paste marks switch the paste on and off; every other CSI is a key.
ScanStep finish_csi(EscapeScanner& scanner, uint8_t final_byte) {
    scanner.state = State::ground;
    if (final_byte == '~' && parameters_are(scanner, "200")) {
        scanner.in_paste = true;
        return {};
    }
    if (final_byte == '~' && parameters_are(scanner, "201")) {
        scanner.in_paste = false;
        return {};
    }
    return {true, std::nullopt};
}

ScanStep ground(EscapeScanner& scanner, uint8_t byte) {
    if (byte == ESC) {
        start_sequence(scanner);
        return {};
    }
    return {false, byte};
}

}  // namespace

ScanStep escape_scan(EscapeScanner& scanner, uint8_t byte) {
    switch (scanner.state) {
        case State::ground:
            return ground(scanner, byte);
        case State::escape:
            if (byte == '[') {
                scanner.state = State::csi;
                return {};
            }
            if (byte == 'O') {
                scanner.state = State::final_only;
                return {};
            }
            break;  // a control byte ends the lone Escape; any other byte is Alt with that key
        case State::csi:
            if (is_parameter(byte)) {
                if (scanner.parameter_count < scanner.parameters.size()) {
                    scanner.parameters[scanner.parameter_count] = byte;
                }
                if (scanner.parameter_count <= scanner.parameters.size()) {
                    ++scanner.parameter_count;
                }
                return {};
            }
            if (is_intermediate(byte)) {
                scanner.intermediates = true;
                return {};
            }
            if (byte == '[' && scanner.parameter_count == 0 && !scanner.intermediates) {
                scanner.state = State::final_only;  // Linux console F1-F5: ESC [ [ A to ESC [ [ E
                return {};
            }
            if (is_final(byte)) {
                return finish_csi(scanner, byte);
            }
            break;
        case State::final_only:
            if (is_parameter(byte)) {
                return {};  // SS3 with a modifier, as some terminals send: ESC O 5 P
            }
            if (is_final(byte)) {
                scanner.state = State::ground;
                return {true, std::nullopt};
            }
            break;
    }
    // The sequence ends here. After a lone ESC, a byte from space up is the key Alt was held
    // with and goes with the Escape; a control byte (Enter, Ctrl-], another ESC), or a byte that
    // cannot belong to a CSI or SS3, is no part of the sequence and is taken afresh.
    const bool afresh = is_control(byte) || scanner.state != State::escape;
    scanner.state = State::ground;
    ScanStep step = afresh ? ground(scanner, byte) : ScanStep{};
    step.sequence_ended = true;
    return step;
}

ScanStep escape_pause(EscapeScanner& scanner) {
    if (!escape_scan_holding(scanner)) {
        return {};
    }
    scanner.state = State::ground;
    return {true, std::nullopt};
}
