// Runs of build/mottario started side by side: each a child process of its own, its output
// into a file, its input from /dev/null or from a pipe that the test keeps open.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace mottario::testing {

struct ChildRun {
  pid_t pid = -1;
  int input = -1;  // the write end of its standard input, when it reads from a pipe
};

struct ChildEnd {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
};

// Starts the binary with args in directory; its standard output goes to outFile (nothing kept
// when empty), its standard error to errFile (when empty, to outFile as well), its standard
// input comes from a pipe when keepInput is set.
ChildRun StartMottario(const std::string& directory, const std::vector<std::string>& args,
                       const std::string& outFile = "", bool keepInput = false,
                       const std::string& errFile = "");
// Writes bytes to the child's standard input.
bool SendInput(const ChildRun& child, const std::string& bytes);
// Closes the child's standard input, if it has one open.
void CloseInput(ChildRun& child);
// Waits for the child to end.
ChildEnd WaitForChild(ChildRun& child);
// Whether the child is still running (it is not waited for).
bool StillRunning(const ChildRun& child);

// The names in a directory, "." and ".." left out.
std::set<std::string> DirectoryEntries(const std::string& directory);
// An exclusive lock on a file, held while the object lives.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  // Whether the lock could be had at once.
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace mottario::testing
