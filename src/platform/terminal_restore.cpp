#include "platform/terminal_restore.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/posix_io.h"

namespace mottario::platform::terminal {
namespace {

// Written before a signal handler can see it and read there: plain flags of sig_atomic_t.
struct SavedMode {
  volatile std::sig_atomic_t held = 0;
  int fd = -1;
  termios mode{};
};

// Standard input and the controlling terminal are the most the program ever changes.
SavedMode savedModes[2];
volatile std::sig_atomic_t displayFd = -1;
volatile std::sig_atomic_t toneFd = -1;
bool handlersInstalled = false;

// Ctrl-\ ends the program as Ctrl-C does, so it gives the terminal back too.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void OnEndSignal(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminal();
  // The default action ends the program once this handler returns.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
  errno = savedErrno;
}

void RestoreAtExit() {
  RestoreTerminal();
}

}  // namespace

bool SaveMode(int fd) {
  for (const SavedMode& saved : savedModes) {
    if (saved.held && saved.fd == fd)
      return true;
  }
  for (SavedMode& saved : savedModes) {
    if (saved.held)
      continue;
    if (posix::Retry([&] { return tcgetattr(fd, &saved.mode); }) != 0)
      return false;
    saved.fd = fd;
    saved.held = 1;
    return true;
  }
  return false;
}

void NoteDisplay(int fd) {
  displayFd = fd;
}

void ForgetDisplay(int fd) {
  if (displayFd == fd)
    displayFd = -1;
}

void NoteTone(int fd) {
  toneFd = fd;
}

void RestoreTerminal() {
  const int tone = toneFd;
  if (tone >= 0) {
    toneFd = -1;
#if defined(KIOCSOUND)
    ioctl(tone, KIOCSOUND, 0);
#endif
  }
  const int display = displayFd;
  if (display >= 0) {
    displayFd = -1;
    posix::WriteAll(display, kDisplayRestore);
  }
  for (SavedMode& saved : savedModes) {
    if (!saved.held)
      continue;
    saved.held = 0;
    posix::Retry([&] { return tcsetattr(saved.fd, TCSANOW, &saved.mode); });
  }
}

void InstallEndHandlers() {
  if (handlersInstalled)
    return;
  handlersInstalled = true;
  std::atexit(RestoreAtExit);
  for (int signalNumber : kEndSignals) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0)
      continue;
    if (previous.sa_handler == SIG_IGN)
      continue;  // ignored by whoever started us: stays so
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kEndSignals)
      sigaddset(&action.sa_mask, other);
    sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace mottario::platform::terminal
