/*
 * Runs the program under test as child processes: fork and exec with redirected streams, optional
 * input through a pipe, then a wait that yields the exit code or the signal. The caller's ChildRun
 * carries the state between calls; its pid and input return to -1 once the child is reaped and the
 * pipe closed, so repeated calls find nothing to do. Directory listing and an flock holder let
 * tests check leftovers and block runs.
 */
#include "concurrency/child_runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform_testing/run_binary.h"

namespace mottario::testing {

ChildRun StartMottario(const std::string& directory, const std::vector<std::string>& args,
                       const std::string& outFile, bool keepInput, const std::string& errFile) {
  // Everything the child needs is made before the fork: after it, only system calls.
  const std::string program = MottarioBinary();
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into strings, which must not change from here until execv.
  for (std::string& s : strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string out = outFile.empty() ? "/dev/null" : outFile;

  ChildRun child;
  int pipeEnds[2] = {-1, -1};
  // Close-on-exec keeps the write end out of this child and later ones; a stray copy would hold
  // back end of input.
  if (keepInput && pipe2(pipeEnds, O_CLOEXEC) != 0)
    return child;
  // A test that writes to a child that has ended gets an error, not a signal.
  signal(SIGPIPE, SIG_IGN);
  // A run keeps its state in the test's state home unless the test set one for its runs.
  const std::string& stateHome = TestStateHome();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_STATE_HOME", stateHome.c_str(), 0);
    const int in = keepInput ? pipeEnds[0] : open("/dev/null", O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing outFd means sharing one file offset, so the two streams do not overwrite each other.
    const int errFd =
        errFile.empty() ? outFd : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || outFd < 0 || errFd < 0 || dup2(in, 0) < 0 || dup2(outFd, 1) < 0 ||
        dup2(errFd, 2) < 0 || chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    if (errFd > 2 && errFd != outFd)
      close(errFd);
    if (in > 2)
      close(in);
    if (outFd > 2)
      close(outFd);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (keepInput) {
    close(pipeEnds[0]);
    if (pid < 0)
      close(pipeEnds[1]);
    else
      child.input = pipeEnds[1];
  }
  child.pid = pid;
  return child;
}

bool SendInput(const ChildRun& child, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(child.input, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    // A write may be partial: with 3 of 5 bytes taken, the next pass sends 2 from offset 3.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void CloseInput(ChildRun& child) {
  if (child.input >= 0)
    close(child.input);
  child.input = -1;
}

ChildEnd WaitForChild(ChildRun& child) {
  ChildEnd end;
  // Closed before the wait, since a child reading to end of input would otherwise never finish.
  CloseInput(child);
  if (child.pid <= 0)
    return end;
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR)
      return end;
  }
  child.pid = -1;
  if (WIFEXITED(status))
    end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    end.signal = WTERMSIG(status);
  return end;
}

// WNOWAIT leaves an ended child's status for WaitForChild; with WNOHANG, si_pid stays 0 while it
// runs.
bool StillRunning(const ChildRun& child) {
  siginfo_t info{};
  return child.pid > 0 &&
         waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

std::set<std::string> DirectoryEntries(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

HeldLock::HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

// Children drop their copy of the descriptor at exec, so this close releases the lock.
HeldLock::~HeldLock() {
  if (fd_ >= 0)
    close(fd_);
}

}  // namespace mottario::testing
