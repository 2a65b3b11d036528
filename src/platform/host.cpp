#include "platform/host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_keys.h"
#include "platform/plain_console.h"
#include "platform/posix_files.h"
#include "platform/posix_io.h"
#include "platform/terminal_console.h"
#include "platform/terminal_restore.h"

namespace mottario::platform {
namespace {

// The PC timer's clock, whose divisor sets the pitch of a console tone.
constexpr long kToneClockHz = 1193180;

// Tones through the Linux console's own generator; where the terminal refuses it, the start
// of each tone rings the bell once.
class HostSpeaker : public Speaker {
 public:
  // toneFd: the terminal of the display, -1 when there is none (then all is silent).
  HostSpeaker(int toneFd, Console& console) : toneFd_(toneFd), console_(console) {}

  void StartTone(int hertz) override {
    if (toneFd_ < 0)
      return;
    if (hertz <= 0)
      return StopTone();
#if defined(KIOCSOUND)
    if (!bellOnly_ && ioctl(toneFd_, KIOCSOUND, kToneClockHz / hertz) == 0) {
      sounding_ = true;
      terminal::NoteTone(toneFd_);
      return;
    }
#endif
    bellOnly_ = true;
    console_.Write(7);
  }

  void StopTone() override {
    if (!sounding_)
      return;
    sounding_ = false;
#if defined(KIOCSOUND)
    ioctl(toneFd_, KIOCSOUND, 0);
#endif
    terminal::NoteTone(-1);
  }

 private:
  int toneFd_;
  Console& console_;
  bool bellOnly_ = false;
  bool sounding_ = false;
};

// A variable of the environment, empty where it is not set.
std::string_view EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The locale that sets the character set: the first of LC_ALL, LC_CTYPE and LANG that is set.
std::string_view CharacterLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string_view value = EnvironmentValue(name);
    if (!value.empty())
      return value;
  }
  return {};
}

class HostProcess : public Process {
 public:
  // Beyond this the current directory is reported as none rather than asked for again.
  static constexpr std::size_t kLongestDirectory = std::size_t{1} << 20;

  // The program's path and the current directory do not change while the program runs (it
  // never changes directory): each is asked of the system once, however many files ask.
  std::string ProgramPath() override {
    if (!programPath_)
      programPath_ = AskProgramPath();
    return *programPath_;
  }

  std::string CurrentDirectory() override {
    if (!currentDirectory_)
      currentDirectory_ = AskCurrentDirectory();
    return *currentDirectory_;
  }

  std::string Environment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? value : "";
  }

  [[noreturn]] void Exit(int code) override {
    terminal::RestoreTerminal();
    std::exit(code);
  }

 private:
  static std::string AskProgramPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path)
      return {};
    return std::string(path, static_cast<std::size_t>(n));
  }

  static std::string AskCurrentDirectory() {
    std::string path(256, '\0');
    for (;;) {
      if (getcwd(path.data(), path.size()) != nullptr) {
        path.resize(path.find('\0'));
        return path;
      }
      if (errno != ERANGE || path.size() >= kLongestDirectory)
        return {};
      path.resize(path.size() * 2);
    }
  }

  std::optional<std::string> programPath_;
  std::optional<std::string> currentDirectory_;
};

// A standard descriptor the program was started without (`mottario >&-`) is held by
// /dev/null, so that no file the program opens takes its number; output held so is opened for
// reading only and fails as a closed one would (EBADF).
void HoldClosedStandardFds() {
  constexpr int kModes[] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    const int held = open("/dev/null", kModes[fd]);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace

std::unique_ptr<Process> MakeHostProcess() {
  return std::make_unique<HostProcess>();
}

std::uint64_t StartUpSeed() {
  timespec real{}, steady{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_MONOTONIC, &steady);
  std::uint64_t seed = static_cast<std::uint64_t>(real.tv_sec) * 1000000000u +
                       static_cast<std::uint64_t>(real.tv_nsec);
  seed ^= static_cast<std::uint64_t>(steady.tv_nsec) << 17;
  seed ^= static_cast<std::uint64_t>(getpid()) << 40;
  return seed;
}

struct HostPlatform::Impl {
  Impl();
  ~Impl();

  bool outputIsTerminal = false;
  // The back end on the heap, the only service there: it is mostly the room of its output,
  // of which a short run touches only the start. The others live here, each made once the
  // services it takes are.
  std::unique_ptr<ConsoleBackend> backend;
  std::optional<Console> console;
  std::optional<HostKeys> keys;
  std::optional<Keyboard> keyboard;
  std::optional<HostSpeaker> speaker;
  std::optional<HostClock> clock;
  PosixFiles files;
  Heap heap{kHostHeapBudget};
  HostProcess process;
  SeededRandom random{StartUpSeed()};
  CatalogMessages messages{process, "mottario"};
  std::optional<Services> services;
};

HostPlatform::Impl::Impl() {
  // A reader of the output that quits is seen as EPIPE by the console, not as a signal that
  // ends the program.
  signal(SIGPIPE, SIG_IGN);
  HoldClosedStandardFds();
  outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  const bool inputIsTerminal = isatty(STDIN_FILENO) == 1;
  // Only standard input and output are terminals the program changes: with neither a
  // terminal, there is nothing to give back at an end or a stop.
  if (outputIsTerminal || inputIsTerminal) {
    terminal::InstallEndHandlers();
    terminal::InstallStopHandlers();
  }
  const OutputForm form = OutputFormOfLocale(CharacterLocale());
  // A terminal that cannot place its cursor gets the plain text a pipe gets.
  if (outputIsTerminal && TerminalMovesCursor(EnvironmentValue("TERM"))) {
    // Asked at every start, so a terminal resized between runs is followed.
    const TerminalSize size = AskTerminalSize(STDOUT_FILENO);
    const bool colour = EnvironmentValue("NO_COLOR").empty();
    backend = std::make_unique<TerminalConsole>(STDOUT_FILENO, size, colour, form);
    console.emplace(size.rows, ScreenColumns(size), backend.get());
  } else {
    backend = std::make_unique<PlainConsole>(STDOUT_FILENO, form);
    console.emplace(kPlainRows, backend.get());
  }
  // Messages and lists are written in the terminal's own colours, as the shell's text is.
  console->SetAttribute(kTerminalColours);
  keys.emplace(STDIN_FILENO, inputIsTerminal, &*console);
  keyboard.emplace(*keys);
  speaker.emplace(outputIsTerminal ? STDOUT_FILENO : -1, *console);
  clock.emplace(*console, outputIsTerminal);
  services.emplace(
      Services{*console, *keyboard, *speaker, *clock, files, heap, process, random, messages});
}

HostPlatform::Impl::~Impl() {
  console->Finish();
}

HostPlatform::HostPlatform() : impl_(std::make_unique<Impl>()) {}
HostPlatform::~HostPlatform() = default;

Services& HostPlatform::Get() {
  return *impl_->services;
}

}  // namespace mottario::platform
