// The help screen, the option list and the version.
#pragma once

#include "platform/services.h"

namespace mottario::cmdline {

// Writes the help screen, waits 1.5 seconds and ends the program with exit code 0.
[[noreturn]] void ShowHelp(platform::Services& host);

// Writes the synopsis and every option as plain lines in the attribute in force, as the
// programs of this system answer --help, and ends the program with exit code 0 at once.
[[noreturn]] void ShowOptionList(platform::Services& host);

// Writes "MOTTARIO 3.5" and a line break and ends the program with exit code 0.
[[noreturn]] void ShowVersion(platform::Services& host);

}  // namespace mottario::cmdline
