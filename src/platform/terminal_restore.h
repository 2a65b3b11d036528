// What the program changes on its terminal (the input mode, auto-wrap and colours, a sounding
// tone) and the one routine that gives all of it back, at every end of the program.
#pragma once

#include <string_view>

namespace mottario::platform::terminal {

// The bytes that give a display back its own colours and its auto-wrap; nothing visible,
// no cursor movement.
inline constexpr std::string_view kDisplayRestore = "\x1b[0m\x1b[?7h";

// Keeps the mode of the terminal on fd as it is before the program first changes it (a later
// call for the same fd keeps the first). False when fd is no terminal.
bool SaveMode(int fd);
// The display on fd had its auto-wrap switched off and its colours set.
void NoteDisplay(int fd);
// The display on fd has been given back by its console.
void ForgetDisplay(int fd);
// A tone sounds through fd; -1 when it stopped.
void NoteTone(int fd);

// Gives back everything noted and not given back yet: the tone is stopped, the display gets
// kDisplayRestore and each saved mode is set again. Safe inside a signal handler.
void RestoreTerminal();
// RestoreTerminal at exit and on SIGINT, SIGTERM, SIGHUP and SIGQUIT, which then end the
// program as they would have without it.
void InstallEndHandlers();

}  // namespace mottario::platform::terminal
