// Runs a program end to end: arguments, working directory, environment, bytes on standard
// input; collects standard output, standard error and the exit status.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mottario::testing {

struct RunRequest {
  std::string program;                     // path of the executable
  std::vector<std::string> args;           // without the program name
  std::string workingDir;                  // empty: the test's own
  std::map<std::string, std::string> env;  // the whole environment (PATH included) when set
  bool replaceEnv = false;                 // true: env is the whole environment
  std::optional<std::string> input;        // standard input bytes; none: /dev/null
  int timeoutSeconds = 30;
};

struct RunResult {
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;     // the signal that ended it, 0 if none
  bool timedOut = false;
  std::string out;
  std::string err;
};

RunResult RunProgram(const RunRequest& request);

// The project's build folder (from MOTTARIO_BUILD_DIR), where the binaries land.
std::string BuildDir();
// Path of build/mottario.
std::string MottarioBinary();

}  // namespace mottario::testing
