#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pipe_capture.h"
#include "platform/host.h"
#include "platform/host_keys.h"
#include "platform/terminal_console.h"
#include "platform/terminal_restore.h"

namespace mottario::platform {
namespace {

using testing::PipeCapture;

// A pseudo-terminal: the test plays the terminal on the master side.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      return;
    const char* name = ptsname(master_);
    if (name != nullptr)
      slave_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave_ >= 0)
      close(slave_);
    if (master_ >= 0)
      close(master_);
  }
  bool Open() const { return master_ >= 0 && slave_ >= 0; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  termios Mode() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode;
  }
  void Type(std::string_view keys) const {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "typing failed";
    }
  }
  // What the program showed, added to seen until `until` is in it or a few seconds passed.
  void Screen(std::string& seen, std::string_view until) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0)
        continue;
      char chunk[1024];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0)
        break;
      seen.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

bool InKeyMode(const termios& mode) {
  return (mode.c_lflag & (ICANON | ECHO)) == 0 && (mode.c_iflag & ICRNL) == 0 &&
         (mode.c_lflag & ISIG) != 0;
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Counts the flushes asked of a console.
class FlushCounter : public ConsoleBackend {
 public:
  void Flush() override { ++flushes; }
  int flushes = 0;
};

TEST(HostKeys, BytesFromAPipeAreAnswersAndItsEndIsFinal) {
  PipeCapture input;
  input.Put("ab\x1b");
  input.CloseWrite();
  FlushCounter counter;
  Console console(25, &counter);
  HostKeys keys(input.ReadFd(), &console);
  EXPECT_FALSE(keys.Interactive());
  EXPECT_FALSE(keys.ByteWaiting());
  EXPECT_EQ(keys.ReadByte(-1), 'a');
  EXPECT_EQ(counter.flushes, 1);  // the screen is out before the program waits
  EXPECT_FALSE(keys.ByteWaiting());
  EXPECT_EQ(keys.ReadByte(-1), 'b');
  EXPECT_EQ(keys.ReadByte(10), 27);
  EXPECT_EQ(keys.ReadByte(-1), std::nullopt);
  EXPECT_EQ(keys.ReadByte(-1), std::nullopt);
}

// A script longer than one read of the input: every byte in turn, then the end.
TEST(HostKeys, ALongScriptComesOutByteForByteInOrder) {
  std::string script;
  for (int i = 0; i < 1000; ++i)
    script += static_cast<char>((i * 7) % 256);
  PipeCapture input;
  input.Put(script);
  input.CloseWrite();
  HostKeys keys(input.ReadFd(), nullptr);
  std::string read;
  while (const std::optional<std::uint8_t> b = keys.ReadByte(-1))
    read += static_cast<char>(*b);
  EXPECT_EQ(read, script);
}

// Keys typed ahead come out of the keyboard in order, a sequence among them decoded, however
// many arrive at once.
TEST(HostKeys, KeysOfALongScriptDecodedInOrder) {
  std::string script;
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 100; ++i) {
    script += "ab\x1b[A";
    expected.insert(expected.end(), {'a', 'b', 0, scan::kUp});
  }
  PipeCapture input;
  input.Put(script);
  input.CloseWrite();
  HostKeys keys(input.ReadFd(), nullptr);
  Keyboard keyboard(keys);
  std::vector<std::uint8_t> read;
  for (std::size_t i = 0; i < expected.size(); ++i)
    read.push_back(keyboard.ReadKey());
  EXPECT_EQ(read, expected);
  EXPECT_EQ(keyboard.ReadKey(), 27) << "the end of the input reads as Escape";
}

TEST(HostKeys, TerminalIsInKeyModeFromTheFirstReadUntilGivenBack) {
  Pty pty;
  if (!pty.Open())
    GTEST_SKIP() << "no pseudo-terminal";
  const termios before = pty.Mode();
  HostKeys keys(pty.Slave(), nullptr);
  EXPECT_TRUE(keys.Interactive());
  EXPECT_TRUE(SameMode(pty.Mode(), before));  // nothing changed before a key is asked for

  EXPECT_FALSE(keys.ByteWaiting());
  EXPECT_TRUE(InKeyMode(pty.Mode()));
  EXPECT_EQ(keys.ReadByte(20), std::nullopt);  // time ran out; not the end

  pty.Type("\r7");
  EXPECT_EQ(keys.ReadByte(-1), 13);  // Enter as on DOS, not turned into a line feed
  EXPECT_TRUE(keys.ByteWaiting());
  EXPECT_EQ(keys.ReadByte(-1), '7');
  EXPECT_FALSE(keys.ByteWaiting());

  terminal::RestoreTerminal();
  EXPECT_TRUE(SameMode(pty.Mode(), before));
}

// Records, at each flush, whether the terminal was in key mode by then.
class ModeAtFlush : public ConsoleBackend {
 public:
  explicit ModeAtFlush(Pty& pty) : pty_(pty) {}
  void Flush() override { inKeyMode.push_back(InKeyMode(pty_.Mode())); }
  std::vector<bool> inKeyMode;

 private:
  Pty& pty_;
};

// The output that asks for a key goes out with the echo already off: a key typed the moment
// the prompt shows is never echoed by the terminal at the cursor.
TEST(HostKeys, TerminalIsInKeyModeBeforeThePromptGoesOut) {
  Pty pty;
  if (!pty.Open())
    GTEST_SKIP() << "no pseudo-terminal";
  ModeAtFlush backend(pty);
  Console console(25, &backend);
  HostKeys keys(pty.Slave(), &console);
  pty.Type(" ");
  EXPECT_EQ(keys.ReadByte(-1), ' ');
  EXPECT_EQ(backend.inKeyMode, std::vector<bool>{true});
  terminal::RestoreTerminal();
}

TEST(HostKeys, KeyboardOverATerminalTellsALoneEscapeFromASequence) {
  Pty pty;
  if (!pty.Open())
    GTEST_SKIP() << "no pseudo-terminal";
  HostKeys keys(pty.Slave(), nullptr);
  Keyboard keyboard(keys);
  pty.Type("\x1b[B");
  EXPECT_EQ(keyboard.ReadKey(), 0);
  EXPECT_EQ(keyboard.ReadKey(), scan::kDown);
  pty.Type("\x1b");
  EXPECT_EQ(keyboard.ReadKey(), kEscape);
  terminal::RestoreTerminal();
}

// A stop gives the terminal its own mode and keeps the program's; a continue sets the
// program's again; after the end nothing is taken again.
TEST(HostKeys, StopGivesTheTerminalItsModeAndContinueTakesTheKeyModeAgain) {
  Pty pty;
  if (!pty.Open())
    GTEST_SKIP() << "no pseudo-terminal";
  const termios before = pty.Mode();
  HostKeys keys(pty.Slave(), nullptr);
  keys.ByteWaiting();
  ASSERT_TRUE(InKeyMode(pty.Mode()));
  terminal::SuspendTerminal();
  EXPECT_TRUE(SameMode(pty.Mode(), before));
  terminal::ResumeTerminal();
  EXPECT_TRUE(InKeyMode(pty.Mode()));
  // A second stop before the continue keeps the program's mode, not the terminal's own.
  terminal::SuspendTerminal();
  terminal::SuspendTerminal();
  terminal::ResumeTerminal();
  EXPECT_TRUE(InKeyMode(pty.Mode()));
  terminal::RestoreTerminal();
  EXPECT_TRUE(SameMode(pty.Mode(), before));
  terminal::ResumeTerminal();
  EXPECT_TRUE(SameMode(pty.Mode(), before)) << "taken again after the end";
}

// Waits (a few seconds at most) until the terminal is in the mode wanted.
bool WaitForMode(const Pty& pty, bool keyMode) {
  for (int i = 0; i < 500; ++i) {
    if (InKeyMode(pty.Mode()) == keyMode)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// SIGTSTP and SIGCONT as a shell sends them: the child stops with the terminal given back,
// and continues in its key mode.
TEST(TerminalStopSignals, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
  Pty pty;
  if (!pty.Open())
    GTEST_SKIP() << "no pseudo-terminal";
  const termios before = pty.Mode();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process group of its own whose parent is in this session: the stop is not dropped.
    setpgid(0, 0);
    terminal::InstallEndHandlers();
    terminal::InstallStopHandlers();
    TerminalConsole backend(pty.Slave(), {25, kColumns});
    Console console(25, &backend);
    HostKeys keys(pty.Slave(), &console);
    console.Write("pronto");
    keys.ReadByte(-1);
    console.Write("avanti");
    keys.ReadByte(-1);
    _exit(1);
  }
  std::string all;
  pty.Screen(all, "pronto");
  ASSERT_TRUE(WaitForMode(pty, true));
  kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  EXPECT_TRUE(SameMode(pty.Mode(), before)) << "the mode not given back while stopped";
  pty.Screen(all, terminal::kDisplayRestore);
  EXPECT_NE(all.find(terminal::kDisplayRestore), std::string::npos);
  kill(child, SIGCONT);
  EXPECT_TRUE(WaitForMode(pty, true)) << "the key mode not taken again";
  pty.Type("x");  // one key, no Enter
  pty.Screen(all, "avanti");
  EXPECT_NE(all.find("avanti"), std::string::npos);
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(SameMode(pty.Mode(), before));
}

// How a child that changed its terminal comes to an end.
struct EndCase {
  const char* name;
  int signal;  // 0: the child calls exit
};

class TerminalGivenBack : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalGivenBack, AtEveryEndOfTheProgram) {
  Pty pty;
  if (!pty.Open())
    GTEST_SKIP() << "no pseudo-terminal";
  const termios before = pty.Mode();
  const int endSignal = GetParam().signal;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    terminal::InstallEndHandlers();
    TerminalConsole backend(pty.Slave(), {25, kColumns});
    Console console(25, &backend);
    HostKeys keys(pty.Slave(), &console);
    console.SetAttribute(0x9E);
    console.Write("pronto");
    keys.ByteWaiting();
    console.Flush();
    if (endSignal == 0)
      std::exit(0);
    keys.ReadByte(-1);
    _exit(1);
  }
  std::string all;
  pty.Screen(all, "pronto");
  ASSERT_NE(all.find("pronto"), std::string::npos);
  if (endSignal != 0) {
    for (int i = 0; i < 200 && !InKeyMode(pty.Mode()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(InKeyMode(pty.Mode()));
    kill(child, endSignal);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (endSignal != 0) {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), endSignal);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  pty.Screen(all, terminal::kDisplayRestore);
  const std::size_t restore = all.find(terminal::kDisplayRestore);
  ASSERT_NE(restore, std::string::npos);
  EXPECT_EQ(restore + terminal::kDisplayRestore.size(), all.size()) << "nothing after it";
  EXPECT_TRUE(SameMode(pty.Mode(), before));
}

INSTANTIATE_TEST_SUITE_P(Ends, TerminalGivenBack,
                         ::testing::Values(EndCase{"Interrupt", SIGINT},
                                           EndCase{"Terminate", SIGTERM}, EndCase{"HangUp", SIGHUP},
                                           EndCase{"Exit", 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// Runs the host services in a child whose standard input and output are pipes.
struct ChildRun {
  int exitCode = -1;
  std::string out;
};

template <typename Body>
ChildRun RunHostChild(std::string_view input, Body body) {
  PipeCapture in, out;
  in.Put(input);
  in.CloseWrite();
  ChildRun run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(in.ReadFd(), STDIN_FILENO);
    dup2(out.WriteFd(), STDOUT_FILENO);
    HostPlatform host;
    body(host.Get());
    _exit(99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  run.out = out.Available();
  return run;
}

TEST(HostPlatform, EndProgramShowsTheScreenAndExitsWithTheCode) {
  const ChildRun run = RunHostChild("5\n", [](Services& host) {
    host.console.Write("Numero: ");
    String255 line;
    host.keyboard.ReadLine(host.console, line);
    host.console.Write(line);
    host.speaker.StartTone(1000);
    host.clock.Pause(5);
    host.speaker.StopTone();
    EndProgram(host, 3);
  });
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "Numero: 5\n5\n");
}

TEST(HostPlatform, ServicesOfTheHost) {
  const ChildRun run = RunHostChild("", [](Services& host) {
    const char* path = std::getenv("PATH");
    const bool ok = host.process.ProgramPath().find("platform_host_test") != std::string::npos &&
                    host.process.Environment("PATH") == (path ? path : "") &&
                    host.process.Environment("MOTTARIO_SURELY_UNSET_VARIABLE").empty() &&
                    host.heap.LargestFreeBlock() == kHostHeapBudget &&
                    host.keyboard.ReadKey() == kEscape && !host.keyboard.KeyWaiting();
    host.console.Write(ok ? "ok" : "wrong");
    EndProgram(host, 0);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "ok\n");
}

// The output of the binary's console as the system gives it: a reader that quits is seen as
// such (SIGPIPE does not end the program), a full disk and a closed output as failures; and a
// closed standard output is held, so that no file the program opens takes its number.
struct HostOutputCase {
  const char* name;
  void (*prepare)(int pipeWrite);  // in the child, before the host is made
  OutputState expected;
};

const HostOutputCase kHostOutputCases[] = {
    {"Pipe", [](int w) { dup2(w, STDOUT_FILENO); }, OutputState::kWritten},
    {"ReaderQuit", [](int w) { dup2(w, STDOUT_FILENO); }, OutputState::kReaderQuit},
    {"FullDisk",
     [](int) {
       const int full = open("/dev/full", O_WRONLY);
       dup2(full, STDOUT_FILENO);
       close(full);
     },
     OutputState::kFailed},
    {"Closed", [](int) { close(STDOUT_FILENO); }, OutputState::kFailed},
};

void PrintTo(const HostOutputCase& c, std::ostream* os) {
  *os << c.name;
}

class HostOutput : public ::testing::TestWithParam<HostOutputCase> {};

TEST_P(HostOutput, TellsAReaderThatQuitFromAFailedOutput) {
  const HostOutputCase& c = GetParam();
  PipeCapture out;
  if (c.expected == OutputState::kReaderQuit) {
    out.CloseRead();
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    c.prepare(out.WriteFd());
    HostPlatform host;
    const int file = open("/dev/null", O_RDONLY);
    if (file == STDOUT_FILENO)
      _exit(20);  // a file took the output's number
    host.Get().console.Write("Chi va piano va sano. (Proverbio)");
    _exit(10 + static_cast<int>(host.Get().console.FlushScreen()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 10 + static_cast<int>(c.expected));
  if (c.expected == OutputState::kWritten) {
    EXPECT_EQ(out.Available(), "Chi va piano va sano. (Proverbio)\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, HostOutput, ::testing::ValuesIn(kHostOutputCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mottario::platform
