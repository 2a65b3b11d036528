// The program's start-up and the sequence of one run.
#pragma once

#include "app/run_status.h"
#include "cmdline/command_line.h"
#include "platform/services.h"

namespace mottario::app {

// The end of a run, or of the reading of its command line: its message, when there is one (an
// error, or the note of a run that did what was asked), written on the console of the messages;
// the exit status. The output's console is finished first, so that where both are one terminal
// the message comes below what the run showed.
int EndOfRun(platform::Services& host, const RunStatus& status);

// One run of the options read: gathers the phrase files, fits each file's state to it, then
// draws, shows and marks one saying not shown before (or runs the search, the test mode or the
// listing). Writes the error message a run ends with, if any, and returns the exit status.
int RunSequence(platform::Services& host, const cmdline::Options& options);

// Start-up: the command line read, then the run. The exit status, which the caller ends the
// program with.
int ProgramMain(platform::Services& host, cmdline::Parameters params);

}  // namespace mottario::app
