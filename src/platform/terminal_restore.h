// What the program changes on its terminal (the input mode, auto-wrap and colours, a sounding
// tone) and the one routine that gives all of it back, at every end of the program; and the
// pair that gives it back while the program is stopped (Ctrl-Z) and takes it again after.
#pragma once

#include <string_view>

namespace mottario::platform::terminal {

// The bytes that give a display back its own colours and its auto-wrap; nothing visible,
// no cursor movement.
inline constexpr std::string_view kDisplayRestore = "\x1b[0m\x1b[?7h";
// The bytes that set the program's display mode again after a stop: auto-wrap off. Its
// colours are sent again by its console (see ContinueCount).
inline constexpr std::string_view kDisplayResume = "\x1b[?7l";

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

// Gives the terminal its own modes while the program is stopped: the tone is stopped, the
// display gets kDisplayRestore, and on each fd of a saved mode the program's mode is kept and
// the saved one set again; everything stays noted.
// A terminal whose foreground is another process group is left alone. Safe inside a signal
// handler.
void SuspendTerminal();
// Sets the program's modes again after a stop: the display gets kDisplayResume, each mode kept
// by SuspendTerminal is set again, and ContinueCount goes up. Nothing once RestoreTerminal has
// given everything back, and nothing while the program is in the background. Safe inside a signal
// handler.
void ResumeTerminal();
// How many times the program has continued with a display noted: a console that sees it
// change knows the terminal has its own colours and that others may have moved its cursor.
int ContinueCount();
// SuspendTerminal on SIGTSTP before the program stops as it would have without it, and
// ResumeTerminal when it continues (SIGCONT, also after a stop it could not see).
void InstallStopHandlers();

}  // namespace mottario::platform::terminal
