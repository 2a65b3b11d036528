// The help screen, the option list and the version.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/messages.h"

namespace mottario::cmdline {

// Writes the help screen and waits 1.5 seconds on the clock, so that a person sees it before
// the program ends.
void ShowHelp(platform::Console& screen, platform::Clock& clock, platform::Messages& messages);

// Writes the synopsis and every option of the option table as plain lines in the attribute in
// force, as the programs of this system answer --help.
void ShowOptionList(platform::Console& console, platform::Messages& messages);

// Writes "MOTTARIO 3.5" and a line break.
void ShowVersion(platform::Console& console);

}  // namespace mottario::cmdline
