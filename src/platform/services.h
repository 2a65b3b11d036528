// The host services handed to the program's logic: the real ones in the binary, test doubles
// in the tests.
#pragma once

#include <cstdlib>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/speaker.h"

#include <cstdlib>

namespace mottario::platform {

struct Services {
  Console& console;
  Keyboard& keyboard;
  Speaker& speaker;
  Clock& clock;
  Files& files;
  Heap& heap;
  Process& process;
  Random& random;
  Messages& messages;
};

// Finishes the console (last output, terminal given back) and ends the process.
[[noreturn]] inline void EndProgram(Services& host, int exitCode) {
  host.console.Finish();
  host.process.Exit(exitCode);
  std::abort();  // not reached: Exit does not return, which a call through the interface hides
}

}  // namespace mottario::platform
