// The running process: its own path, its current directory, the environment, and its end.
#pragma once

#include <string>
#include <string_view>

namespace mottario::platform {

class Process {
 public:
  virtual ~Process() = default;
  // The full path of the running program, empty when the system gives none.
  virtual std::string ProgramPath() = 0;
  // The current directory as an absolute path, empty when the system gives none.
  virtual std::string CurrentDirectory() = 0;
  // The value of an environment variable, empty when it is not set.
  virtual std::string Environment(std::string_view name) = 0;
  // Ends the process with the exit code; the console has been finished before.
  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace mottario::platform
