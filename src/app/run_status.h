// How a run ends: its exit status, and the error message written before the end.
#pragma once

#include <string>
#include <utility>

#include "cmdline/command_line.h"

namespace mottario::app {

// The exit status of a run that did what was asked, of one whose saying could not be written
// out, of a search that found nothing, and of a run that ends with an error message.
inline constexpr int kExitDone = 0;
inline constexpr int kExitOutputGone = cmdline::kExitOutputGone;
inline constexpr int kExitNothingFound = 1;
inline constexpr int kExitError = 2;

struct RunStatus {
  int exitCode = kExitDone;
  // Markup of the message the run ends with, empty when there is none: with a status other
  // than kExitDone an error (console::WriteFatalMessage); with kExitDone a note of a run that
  // did what was asked (console::WriteNoteMessage).
  std::string error;
};

// The end of a run that did what was asked, with a note for the user.
inline RunStatus DoneWithNote(std::string note) {
  return {kExitDone, std::move(note)};
}

// The end of a run with an error message.
inline RunStatus Failure(std::string message) {
  return {kExitError, std::move(message)};
}

}  // namespace mottario::app
