/*
 * Runs a program as a child process and collects its output, error text and exit status, with a
 * time limit. FolderRequest turns a FolderRun into a RunRequest, and RunProgram builds the
 * arguments and environment, forks, and serves the three pipes from one poll loop until both
 * outputs close or time runs out. Runs that inherit the environment get the folder from
 * TestStateHome unless the request names its own.
 */
#include "platform_testing/run_binary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace mottario::testing {
namespace {

void SetNonBlocking(int fd) {
  // The present flags are read first so that only O_NONBLOCK is added.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

// The state home of the runs of this test process, made once and removed at its end.
const std::string& TestStateHome() {
  static const std::string home = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mottario-test-state-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    std::string path = made != nullptr ? made : "/nonexistent/mottario-test-state";
    // The atexit handler can capture nothing, so it reads this static copy. The copy is made
    // before the handler is registered and is therefore destroyed only after the handler has run.
    static const std::string removed = path;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    return path;
  }();
  return home;
}

RunResult InstallBuildUnder(const std::string& cmake, const std::string& prefix) {
  RunRequest install;
  install.program = cmake;
  install.args = {"--install", BuildDir(), "--prefix", prefix};
  return RunProgram(install);
}

// Exit code 2 is the one code that may come with text on the error stream.
void ExpectEndedWithMessageOnlyOnError(const RunResult& result) {
  EXPECT_FALSE(result.timedOut);
  if (result.exitCode != 2) {
    EXPECT_EQ(result.err, "");
  }
}

std::string BuildDir() {
  const char* dir = std::getenv("MOTTARIO_BUILD_DIR");
  return dir != nullptr ? dir : ".";
}

std::string MottarioBinary() {
  return BuildDir() + "/mottario";
}

RunResult RunProgram(const RunRequest& request) {
  RunResult result;
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
    return result;

  std::vector<std::string> envStrings;
  if (request.replaceEnv) {
    for (const auto& [k, v] : request.env)
      envStrings.push_back(k + "=" + v);
  } else {
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      // Names the request sets are skipped here so that each appears once in the child's
      // environment.
      if (request.env.count(key) == 0 && key != "XDG_STATE_HOME")
        envStrings.push_back(entry);
    }
    for (const auto& [k, v] : request.env)
      envStrings.push_back(k + "=" + v);
    // A run that cannot keep its state beside the phrase file keeps it in the state folder:
    // never the user's own while the tests run.
    if (request.env.count("XDG_STATE_HOME") == 0)
      envStrings.push_back("XDG_STATE_HOME=" + TestStateHome());
  }
  // The pointers are taken once envStrings is complete, since a later push_back could move the
  // strings. execve needs the closing null in both arrays.
  std::vector<char*> envp;
  for (auto& s : envStrings)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{request.program};
  argStrings.insert(argStrings.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (request.input) {
      dup2(inPipe[0], 0);
    } else {
      const int devNull = open("/dev/null", O_RDONLY);
      dup2(devNull, 0);
    }
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must not keep the write end of its own input pipe, or it would never see end of
    // file there.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      close(fd);
    // _exit skips the atexit handlers copied by fork; exit would run the one that removes the
    // state home the parent still uses.
    if (!request.workingDir.empty() && chdir(request.workingDir.c_str()) != 0)
      _exit(127);
    execve(request.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, its reads would never reach end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
  }

  // Writing to a child that has closed its input then fails with an error instead of ending the
  // test process.
  signal(SIGPIPE, SIG_IGN);
  std::string input = request.input.value_or("");
  std::size_t written = 0;
  int inFd = inPipe[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    SetNonBlocking(inFd);
  }
  SetNonBlocking(outPipe[0]);
  SetNonBlocking(errPipe[0]);
  int outFd = outPipe[0], errFd = errPipe[0];
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(request.timeoutSeconds);

  // Input and both outputs are served together, so neither process blocks for good on a full pipe.
  // The loop ends when both outputs close, not when the child exits.
  while (outFd >= 0 || errFd >= 0) {
    std::vector<pollfd> fds;
    if (inFd >= 0)
      fds.push_back({inFd, POLLOUT, 0});
    if (outFd >= 0)
      fds.push_back({outFd, POLLIN, 0});
    if (errFd >= 0)
      fds.push_back({errFd, POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Output read before the deadline stays in the result, and the killed child is still reaped
    // below.
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    for (const pollfd& p : fds) {
      // A hang-up without data also counts as an event: the read then returns 0 and the descriptor
      // is closed.
      if (p.revents == 0)
        continue;
      if (p.fd == inFd) {
        const ssize_t n = write(inFd, input.data() + written, input.size() - written);
        if (n > 0)
          written += static_cast<std::size_t>(n);
        // Closing after the last byte gives the child its end of file.
        if (n < 0 || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t n = read(p.fd, buf, sizeof buf);
      std::string& sink = p.fd == outFd ? result.out : result.err;
      if (n > 0) {
        sink.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(p.fd);
        (p.fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0)
    close(inFd);
  if (outFd >= 0)
    close(outFd);
  if (errFd >= 0)
    close(errFd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  return result;
}

RunRequest FolderRequest(const FolderRun& run) {
  RunRequest request;
  request.program = run.program.empty() ? MottarioBinary() : run.program;
  request.args = run.args;
  // The account command goes in front: {tool, -u, name} with program P and argument x becomes tool
  // with -u, name, P, x. execve searches no PATH, so the first element must be a path.
  if (!run.asAccount.empty()) {
    request.args.insert(request.args.begin(), request.program);
    request.args.insert(request.args.begin(), run.asAccount.begin() + 1, run.asAccount.end());
    request.program = run.asAccount.front();
  }
  request.workingDir = run.folder;
  // A home replaces the whole environment with these three variables; a state home alone is laid
  // over the inherited one.
  if (!run.home.empty()) {
    request.env = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", run.home},
        {"XDG_STATE_HOME", run.stateHome.empty() ? run.home + "/.local/state" : run.stateHome}};
    request.replaceEnv = true;
  } else if (!run.stateHome.empty()) {
    request.env["XDG_STATE_HOME"] = run.stateHome;
  }
  for (const auto& [name, value] : run.env)
    request.env.insert_or_assign(name, value);
  // Removal comes last, so it wins over the values set above and over run.env.
  for (const std::string& name : run.unset)
    request.env.erase(name);
  request.input = run.input;
  request.timeoutSeconds = run.timeoutSeconds;
  return request;
}

RunResult RunInFolder(const FolderRun& run) {
  return RunProgram(FolderRequest(run));
}

// Drops spaces at row ends and empty rows at the end, but keeps those in between: "a  \n\nb\n\n"
// becomes "a\n\nb".
std::string Trimmed(const std::string& out) {
  std::string rows;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos)
      end = out.size();
    std::string row = out.substr(start, end - start);
    while (!row.empty() && row.back() == ' ')
      row.pop_back();
    rows += row + "\n";
    start = end + 1;
  }
  while (!rows.empty() && rows.back() == '\n')
    rows.pop_back();
  return rows;
}

}  // namespace mottario::testing
