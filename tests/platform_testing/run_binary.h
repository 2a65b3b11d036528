// Runs a program end to end: arguments, working directory, environment, bytes on standard
// input; collects standard output, standard error and the exit status.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mottario::testing {

// The state home of the program's runs that this test process starts, made at the first call
// and removed at the process's end: every run a test starts keeps its state there unless the
// test names another, never in the user's own. Call it before a fork: the child keeps no atexit.
const std::string& TestStateHome();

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

// Installs what the build folder holds under prefix, with the cmake program given: the
// installer's run, as `cmake --install BUILD --prefix PREFIX` ends.
RunResult InstallBuildUnder(const std::string& cmake, const std::string& prefix);

// What every end-to-end run of the program holds: it ended by itself, and its standard error
// holds the message of a run that ends with one (status 2), and nothing else.
void ExpectEndedWithMessageOnlyOnError(const RunResult& result);

// A run of a program in one of a test's folders, with the environment the end-to-end tests give
// it: nothing of the test's own but what is named here. Every field has an initializer, so that
// a designated initializer may leave any of them out.
struct FolderRun {
  std::string folder{};             // the working directory
  std::vector<std::string> args{};  // without the program name
  std::string program{};            // empty: build/mottario
  // HOME, inside the test's folder. Empty: the test's environment is passed on, with a state
  // home of the test process's own.
  std::string home{};
  std::string stateHome{};                   // XDG_STATE_HOME; empty: .local/state under home
  std::map<std::string, std::string> env{};  // more variables, or others in place of the usual
  std::vector<std::string> unset{};          // usual variables left out
  std::optional<std::string> input{};        // standard input bytes
  std::vector<std::string> asAccount{};  // the words that start the program under another account
  int timeoutSeconds = 30;
};

// The request for such a run: PATH the system's, HOME and XDG_STATE_HOME as given, then env.
RunRequest FolderRequest(const FolderRun& run);
RunResult RunInFolder(const FolderRun& run);

// The rows of a plain output without the blanks that pad them and the empty rows after.
std::string Trimmed(const std::string& out);

// The project's build folder (from MOTTARIO_BUILD_DIR), where the binaries land.
std::string BuildDir();
// Path of build/mottario.
std::string MottarioBinary();

}  // namespace mottario::testing
