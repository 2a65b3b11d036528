// The program's start-up and the sequence of one run.
#pragma once

#include "cmdline/command_line.h"
#include "platform/services.h"

namespace mottario::app {

// Derives the file names, brings the usage table into step with the phrase file, shows one
// phrase not shown before (or runs the test mode) and writes the usage table back.
void RunSequence(platform::Services& host, const cmdline::Options& options);

// Start-up, the run, and the end of the program with exit code 0. Never returns.
[[noreturn]] void ProgramMain(platform::Services& host, cmdline::Parameters params);

}  // namespace mottario::app
