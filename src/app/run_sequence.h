// The program's start-up and the sequence of one run.
#pragma once

#include <cstdint>
#include <string_view>

#include "cmdline/command_line.h"
#include "platform/bounded_string.h"
#include "platform/services.h"

namespace mottario::app {

// Derives the file names, brings the usage table into step with the phrase file, shows one
// phrase not shown before (or runs the test mode) and writes the usage table back.
void RunSequence(platform::Services& host, std::string_view givenName, std::int16_t textColour,
                 std::int16_t authorColour, std::int16_t backgroundColour, bool testMode,
                 bool resetUsage);

// Start-up, the run, and the end of the program with exit code 0. Never returns.
[[noreturn]] void ProgramMain(platform::Services& host, cmdline::Parameters params);

}  // namespace mottario::app
