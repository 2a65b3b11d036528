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
  std::string error;  // markup for console::WriteFatalMessage; empty when there is none
};

// The end of a run with an error message.
inline RunStatus Failure(std::string message) {
  return {kExitError, std::move(message)};
}

}  // namespace mottario::app
