// The monitor's commands, over the one machine record: what `tavi3`'s monitor carries out for
// each line typed (host/monitor.h reads the lines and stops and starts the processor around them).
//
//   MonitorSession session;                          // one per process
//   std::string out;
//   MonitorAction action = monitor_command(session, "m 0200 020F", out);
//
// Call only while the processor thread stands still (host/machine_stop.h). Every number is hex,
// with or without `$`. A bad command or argument adds one line saying what is wrong and changes
// nothing. `help` lists the commands (monitor_help).
#pragma once

#include <cstdint>
#include <string>

#include "host/machine_stop.h"
#include "debug/porting_warnings.h"

struct MonitorSession {
    uint16_t dis_next = 0;   // where `dis` without an address goes on
    std::string keys_after;  // key codes of `key TEXT` past the first, typed once the machine runs
    bool warn = false;       // `warn on`: each step says where the machine parts from the 6502
    PortingWatch porting;    // the operand bytes the monitor's steps have seen, for those warnings
};

enum class MonitorAction {
    stay,  // read the next command
    run,   // the machine runs on (cont, go, next over a JSR)
    quit,  // end the emulator
};

MonitorAction monitor_command(MonitorSession& session, const std::string& line, std::string& out);

// The opening lines: why the machine stands still, then the instruction at PC.
std::string monitor_stop_text(const StopReason& reason);

// The registers line: "PC=0200 A=41 X=00 Y=00 SP=0F00 nv-bdiZc".
std::string monitor_registers_line();

extern const char* const monitor_help;
