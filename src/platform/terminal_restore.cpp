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
  // The program's own mode, kept while the terminal has its mode back during a stop.
  volatile std::sig_atomic_t programHeld = 0;
  termios programMode{};
};

// What the program changed of the terminal, shared with the signal handlers. Signal
// dispositions belong to the whole process and a handler gets no argument, so this is the
// process's one record of it, reached through State() alone.
struct TerminalState {
  // Standard input and the controlling terminal are the most the program ever changes.
  SavedMode savedModes[2];
  volatile std::sig_atomic_t displayFd = -1;
  volatile std::sig_atomic_t toneFd = -1;
  // Set from SuspendTerminal to the next ResumeTerminal: a second stop keeps the program's
  // modes.
  volatile std::sig_atomic_t suspended = 0;
  volatile std::sig_atomic_t continueCount = 0;
  bool handlersInstalled = false;
  bool stopHandlersInstalled = false;
};

// Constant-initialised, so reaching it takes no guard: safe inside a signal handler.
TerminalState& State() {
  static constinit TerminalState state;
  return state;
}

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

// Whether the program may change the terminal on fd now: not while another process group has
// it in the foreground (after `bg`), where a change would stop the program again (SIGTTOU).
// A terminal that is no controlling one has no foreground.
bool InForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group == -1 || group == getpgrp();
}

void OnStop(int signalNumber);

void InstallOnStop() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

void OnStop(int /*signalNumber*/) {
  const int savedErrno = errno;
  SuspendTerminal();
  // The stop itself, by the default action, with the signal unblocked for it.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);
  // Continued; or not stopped at all, as in a process group no shell watches (orphaned),
  // where the system drops the stop: the modes are taken again either way.
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  InstallOnStop();
  ResumeTerminal();
  errno = savedErrno;
}

void OnContinue(int /*signalNumber*/) {
  const int savedErrno = errno;
  ResumeTerminal();
  errno = savedErrno;
}

}  // namespace

bool SaveMode(int fd) {
  for (const SavedMode& saved : State().savedModes) {
    if (saved.held && saved.fd == fd)
      return true;
  }
  for (SavedMode& saved : State().savedModes) {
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
  State().displayFd = fd;
}

void ForgetDisplay(int fd) {
  if (State().displayFd == fd)
    State().displayFd = -1;
}

void NoteTone(int fd) {
  State().toneFd = fd;
}

void RestoreTerminal() {
  // Stopped and not taken again: the terminal has its own modes already, and a change from
  // the background would stop the program once more.
  const bool givenBack = State().suspended != 0;
  const int tone = State().toneFd;
  if (tone >= 0) {
    State().toneFd = -1;
#if defined(KIOCSOUND)
    ioctl(tone, KIOCSOUND, 0);
#endif
  }
  const int display = State().displayFd;
  if (display >= 0) {
    State().displayFd = -1;
    if (!givenBack)
      posix::WriteAll(display, kDisplayRestore);
  }
  for (SavedMode& saved : State().savedModes) {
    if (!saved.held)
      continue;
    saved.held = 0;
    saved.programHeld = 0;
    if (!givenBack)
      posix::Retry([&] { return tcsetattr(saved.fd, TCSANOW, &saved.mode); });
  }
  State().suspended = 0;
}

void SuspendTerminal() {
  const int tone = State().toneFd;
  if (tone >= 0) {
#if defined(KIOCSOUND)
    ioctl(tone, KIOCSOUND, 0);
#endif
  }
  const int display = State().displayFd;
  if (display >= 0 && InForeground(display))
    posix::WriteAll(display, kDisplayRestore);
  const bool first = State().suspended == 0;
  State().suspended = 1;
  for (SavedMode& saved : State().savedModes) {
    if (!saved.held || !InForeground(saved.fd))
      continue;
    if (first) {
      saved.programHeld = 0;
      if (tcgetattr(saved.fd, &saved.programMode) == 0)
        saved.programHeld = 1;
    }
    posix::Retry([&] { return tcsetattr(saved.fd, TCSANOW, &saved.mode); });
  }
}

void ResumeTerminal() {
  // In the background the terminal keeps its own modes: the shell's `fg` continues the
  // program once more, in the foreground.
  bool background = false;
  const int display = State().displayFd;
  if (display >= 0) {
    State().continueCount = State().continueCount + 1;
    if (InForeground(display)) {
      posix::WriteAll(display, kDisplayResume);
    } else {
      background = true;
    }
  }
  for (SavedMode& saved : State().savedModes) {
    if (!saved.held || !saved.programHeld)
      continue;
    if (!InForeground(saved.fd)) {
      background = true;
      continue;
    }
    posix::Retry([&] { return tcsetattr(saved.fd, TCSANOW, &saved.programMode); });
  }
  if (!background)
    State().suspended = 0;
}

int ContinueCount() {
  return State().continueCount;
}

void InstallStopHandlers() {
  if (State().stopHandlersInstalled)
    return;
  State().stopHandlersInstalled = true;
  struct sigaction previous {};
  // Ignored by whoever started us (a shell without job control): stays so.
  if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
    InstallOnStop();
  struct sigaction action {};
  action.sa_handler = OnContinue;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaction(SIGCONT, &action, nullptr);
}

void InstallEndHandlers() {
  if (State().handlersInstalled)
    return;
  State().handlersInstalled = true;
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
