// The console of the program's messages (errors and warnings), apart from the console of its
// output: standard error in the binary, so that a pipe or a file of the output gets the saying
// and the listings alone.
#pragma once

#include "platform/console.h"

namespace mottario::platform {

class MessageConsole {
 public:
  virtual ~MessageConsole() = default;
  // The console, made at the first call: a run without a message never touches standard error.
  virtual Console& Open() = 0;
  // The console's last output and the terminal given back; nothing when it was never made.
  virtual void Finish() = 0;
};

}  // namespace mottario::platform
