/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm emulator, so that a
 * test can type keys and look at the resulting screen, cursor and modes. Start forks the child;
 * from then on output moves only while a method pumps it: Pump reads the master side, appends the
 * bytes to rawOutput and passes them to the emulator, whose callbacks record events or write
 * answers back to the program. The waiting methods alternate pumping with reaping the child. In a
 * job-control run the direct child is a small shell and the program its child, with one pipe
 * carrying commands to the shell and another its reports.
 */
#include "pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

using Clock = std::chrono::steady_clock;

// ANSI colour order (black red green yellow blue magenta cyan white) to DOS order.
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int DosColour(const VTermColor& colour, bool background) {
  // The default test comes first because a default colour in libvterm also carries an ordinary
  // colour value, which the later tests would take for one the program chose.
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) {
    return kDefaultColour;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour))
    return kOtherColour;
  // Only indexes 0 to 15 have a DOS number; the rest of the palette and RGB colours give
  // kOtherColour.
  const int index = colour.indexed.idx;
  if (index >= 16)
    return kOtherColour;
  // The low three bits pick the hue and bit 3 is the bright flag, which both orders share: index
  // 9, bright red, gives kAnsiToDos[1] + 8 = 12.
  return kAnsiToDos[index & 7] + (index & 8);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: U+2588 gives 0xE0 | 2, 0x80 | 0x16 and 0x80 | 0x08, that
    // is E2 96 88.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Makes control bytes visible and leaves others as they are, UTF-8 bytes included: the escape byte
// followed by [A becomes the text \x1B[A.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte
    // without this cast.
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Repeats after short writes and interrupted calls. Any other failure ends it silently, with the
// rest unwritten.
void WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The small shell of a job-control run, in the child that forkpty made the terminal's session
// leader: the program in a process group of its own, given the terminal's foreground; each
// stop reported and the terminal taken back, until the test says `fg`. Ends with the
// program's exit code (128 + the signal that ended it).
[[noreturn]] void RunAsJob(const std::string& program, char* const argv[], int commands,
                           int events) {
  // Once the job has the foreground, this process is in a background group, and its tcsetpgrp to
  // take the terminal back would stop it with SIGTTOU if that were not ignored.
  signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal's foreground around
  signal(SIGTTIN, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  const pid_t job = fork();
  if (job < 0)
    _exit(127);
  if (job == 0) {
    // Parent and child both set the group and the foreground, because either may run first after
    // the fork: the program must not start outside the foreground, nor the shell signal a group
    // that does not exist yet.
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    // Ignored signals stay ignored across execv, so without this the program could not be stopped
    // by them. It comes after tcsetpgrp, which still needs SIGTTOU ignored.
    signal(SIGTTOU, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    close(commands);
    close(events);
    execv(program.c_str(), argv);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  // This line must be the first thing in the pipe: ReadJobEvents takes everything up to the
  // newline as the pid and counts only what follows.
  WriteAllTo(events, "P" + std::to_string(job) + "\n");
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(job, &status, WUNTRACED | WCONTINUED);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0)
      _exit(127);
    if (WIFEXITED(status))
      _exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
      _exit(128 + WTERMSIG(status));
    if (WIFCONTINUED(status)) {
      WriteAllTo(events, "C");
      continue;
    }
    if (!WIFSTOPPED(status))
      continue;
    // The terminal is taken back before the stop is reported, so a test that has seen the S finds
    // the shell in the foreground.
    tcsetpgrp(STDIN_FILENO, getpgrp());
    WriteAllTo(events, "S");
    char command = 0;
    ssize_t n;
    while ((n = read(commands, &command, 1)) < 0 && errno == EINTR) {
    }
    // End of file means the test has closed its end, so nobody can continue the job any more.
    // SIGKILL ends even a stopped group, and the next waitpid collects it, giving exit code 128 +
    // 9 = 137.
    if (n <= 0) {
      kill(-job, SIGKILL);
      continue;
    }
    // The foreground is handed over before SIGCONT, so that the program already owns the terminal
    // when it wakes. Any other byte continues it in the background.
    if (command == 'f')
      tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
  }
}

}  // namespace

// The functions libvterm calls back. They are static because it takes plain function pointers; the
// user pointer given at registration is the PtyTerminal.
struct PtyTerminalCallbacks {
  static PtyTerminal& Self(void* user) { return *static_cast<PtyTerminal*>(user); }

  // Receives all that the emulator sends towards the program: answers to queries and the bytes of
  // pressed keys. While CaptureKey runs they are collected instead of sent.
  static void Output(const char* bytes, std::size_t len, void* user) {
    PtyTerminal& t = Self(user);
    if (t.capturing_) {
      t.captured_.append(bytes, len);
      return;
    }
    // An answer to a cursor position query goes back to the program.
    int row = 0, column = 0;
    // The bytes come with a length; sscanf needs the terminating null that the copy adds.
    const std::string answer(bytes, len);
    if (std::sscanf(answer.c_str(), "\x1b[%d;%dR", &row, &column) == 2) {
      t.cursorQueries.push_back(row);
    }
    if (t.master_ >= 0 && t.Running()) {
      std::size_t done = 0;
      while (done < len) {
        const ssize_t n = write(t.master_, bytes + done, len - done);
        if (n <= 0)
          break;
        done += static_cast<std::size_t>(n);
      }
    }
  }

  // Logs each property change as text in the order of arrival, such as altscreen=1 followed later
  // by altscreen=0.
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    PtyTerminal& t = Self(user);
    switch (prop) {
      case VTERM_PROP_TITLE:
        t.termProps.push_back("title=" + std::string(val->string));
        break;
      case VTERM_PROP_ICONNAME:
        t.termProps.push_back("iconname=" + std::string(val->string));
        break;
      case VTERM_PROP_ALTSCREEN:
        t.termProps.push_back("altscreen=" + std::to_string(val->boolean));
        break;
      case VTERM_PROP_REVERSE:
        t.termProps.push_back("reverse=" + std::to_string(val->boolean));
        break;
      case VTERM_PROP_MOUSE:
        t.termProps.push_back("mouse=" + std::to_string(val->number));
        break;
      case VTERM_PROP_CURSORVISIBLE:
        t.termProps.push_back("cursorvisible=" + std::to_string(val->boolean));
        break;
      case VTERM_PROP_CURSORBLINK:
        t.termProps.push_back("cursorblink=" + std::to_string(val->boolean));
        break;
      case VTERM_PROP_CURSORSHAPE:
        t.termProps.push_back("cursorshape=" + std::to_string(val->number));
        break;
      default:
        t.termProps.push_back("prop" + std::to_string(static_cast<int>(prop)));
        break;
    }
    return 1;
  }

  static int Bell(void* user) {
    ++Self(user).bells;
    return 1;
  }

  // Rebuilds a control sequence the emulator does not know as readable text: leader ?, argument
  // 2026 and command h give CSI ?2026h.
  static int UnknownCsi(const char* leader, const long args[], int argcount, const char* intermed,
                        char command, void* user) {
    std::string text = "CSI ";
    if (leader)
      text += leader;
    for (int i = 0; i < argcount; ++i) {
      if (i)
        text += ';';
      // An omitted argument stays empty, so that it can be told from an explicit 0. CSI_ARG strips
      // the flag bit libvterm keeps in the value.
      text += CSI_ARG_IS_MISSING(args[i]) ? std::string() : std::to_string(CSI_ARG(args[i]));
    }
    if (intermed)
      text += intermed;
    text += command;
    Self(user).unknownSequences.push_back(text);
    return 1;
  }
  static int UnknownOsc(const char* command, std::size_t len, void* user) {
    Self(user).unknownSequences.push_back("OSC " + Printable({command, len}));
    return 1;
  }
  static int UnknownDcs(const char* command, std::size_t len, void* user) {
    Self(user).unknownSequences.push_back("DCS " + Printable({command, len}));
    return 1;
  }
};

namespace {

// The entries are matched by position, so their order must be that of libvterm's struct. The
// emulator keeps the pointer, hence an object that lives as long as the process.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                             // damage
    nullptr,                             // moverect
    nullptr,                             // movecursor
    &PtyTerminalCallbacks::SetTermProp,  // settermprop
    &PtyTerminalCallbacks::Bell,         // bell
    nullptr,                             // resize
    nullptr,                             // sb_pushline
    nullptr,                             // sb_popline
};

const VTermParserCallbacks kFallbacks = {
    nullptr,                            // text
    nullptr,                            // control
    nullptr,                            // escape
    &PtyTerminalCallbacks::UnknownCsi,  // csi
    &PtyTerminalCallbacks::UnknownOsc,  // osc
    &PtyTerminalCallbacks::UnknownDcs,  // dcs
    nullptr,                            // resize
};

}  // namespace

PtyTerminal::PtyTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyTerminalCallbacks::Output, this);
  state_ = vterm_obtain_state(vt_);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm keeps no separate alternate screen, and a program that switches to it
  // would draw over the normal one.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Only what the program does is recorded, not the emulator's own start-up.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_set_unrecognised_fallbacks(screen_, &kFallbacks, this);
}

// Kills and reaps a child that still runs before closing the descriptors, so that no zombie is
// left behind.
PtyTerminal::~PtyTerminal() {
  if (Running()) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (gate_ >= 0)
    close(gate_);
  if (jobCommands_ >= 0)
    close(jobCommands_);
  if (jobEvents_ >= 0)
    close(jobEvents_);
  if (reader_ >= 0)
    close(reader_);
  if (master_ >= 0)
    close(master_);
  vterm_free(vt_);
}

// The callbacks run inside this call, so recorded events and answers to queries are up to date
// when it returns.
void PtyTerminal::Input(const char* bytes, std::size_t n) {
  vterm_input_write(vt_, bytes, n);
  vterm_screen_flush_damage(screen_);
}

// Goes straight to the emulator: the program does not see these bytes and rawOutput does not hold
// them.
void PtyTerminal::Feed(std::string_view bytes) {
  Input(bytes.data(), bytes.size());
}

// True means the child was forked, not that the program runs: a failed chdir or execv in the child
// shows later as exit code 127.
bool PtyTerminal::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::string& workingDir) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // argv points into these strings, so the vector must be complete before the pointers are taken
  // and must not grow afterwards.
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  if (access(program.c_str(), X_OK) != 0)
    return false;
  int gate[2] = {-1, -1};
  if (holdStart && pipe(gate) != 0)
    return false;
  int commands[2] = {-1, -1}, events[2] = {-1, -1};
  if (jobControl && (pipe(commands) != 0 || pipe(events) != 0))
    return false;
  // A run keeps its state in the test's state home unless the test names one.
  const std::string& stateHome = TestStateHome();
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0)
    return false;
  if (pid == 0) {
    // The child waits here until Release closes the parent's write end. It must close its own copy
    // first, or the read would never reach the end of the pipe.
    if (holdStart) {
      close(gate[1]);
      char go = 0;
      while (read(gate[0], &go, 1) < 0 && errno == EINTR) {
      }
      close(gate[0]);
    }
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
      _exit(127);
    // Set before the test's own variables, so that an entry in environment can replace it; an
    // entry without a value removes the variable.
    setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    for (const auto& [name, value] : environment) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    // Removed last, so that the program has to take its size from the terminal.
    unsetenv("COLUMNS");
    unsetenv("LINES");
    if (jobControl) {
      // If the child kept the write end of commands, the shell would never see end of file when
      // the test closes its side.
      close(commands[1]);
      close(events[0]);
      RunAsJob(program, argv.data(), commands[0], events[1]);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (holdStart) {
    close(gate[0]);
    gate_ = gate[1];
  }
  if (jobControl) {
    close(commands[0]);
    close(events[1]);
    jobCommands_ = commands[1];
    jobEvents_ = events[0];
    // Without O_NONBLOCK the read loop in ReadJobEvents would hang as soon as the pipe is empty.
    fcntl(jobEvents_, F_SETFL, fcntl(jobEvents_, F_GETFL) | O_NONBLOCK);
  } else {
    // Without job control the child is the program itself. Otherwise pid_ is the shell, and
    // programPid_ follows from the first line of events.
    programPid_ = pid;
  }
  pid_ = pid;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PtyTerminal::ReadJobEvents() {
  if (jobEvents_ < 0)
    return;
  char buf[64];
  ssize_t n;
  while ((n = read(jobEvents_, buf, sizeof buf)) > 0)
    jobEventBytes_.append(buf, static_cast<std::size_t>(n));
  // The job's pid comes first, as a line; then one byte per stop or continue.
  if (programPid_ < 0) {
    // The line may arrive in pieces; what has come so far stays in jobEventBytes_ until the
    // newline is there.
    const std::size_t end = jobEventBytes_.find('\n');
    if (end == std::string::npos)
      return;
    // The + 1 skips the P: from P123 and a newline followed by S, 123 becomes the pid and the S is
    // counted below as a stop.
    programPid_ = static_cast<pid_t>(std::atoi(jobEventBytes_.c_str() + 1));
    jobEventBytes_.erase(0, end + 1);
  }
  for (char event : jobEventBytes_) {
    jobStops_ += event == 'S';
    jobContinues_ += event == 'C';
  }
  jobEventBytes_.clear();
}

// In a job-control run this waits up to five seconds for the shell's report; the result stays
// negative if none comes.
pid_t PtyTerminal::ProgramPid() {
  if (jobControl)
    WaitUntil([&] { return ReadJobEvents(), programPid_ >= 0; }, std::chrono::seconds(5));
  return programPid_;
}

// The counts only grow, so seen is the number of stops the caller already knows of: 0 waits for
// the first, 1 for the second. A stop that came before the call still counts.
bool PtyTerminal::WaitJobStopped(int seen, std::chrono::milliseconds limit) {
  if (!WaitUntil([&] { return ReadJobEvents(), jobStops_ > seen; }, limit))
    return false;
  // A stopped program writes nothing more: what it wrote is all in the terminal already.
  Pump(std::chrono::milliseconds(0));
  return true;
}

bool PtyTerminal::WaitJobContinued(int seen, std::chrono::milliseconds limit) {
  return WaitUntil([&] { return ReadJobEvents(), jobContinues_ > seen; }, limit);
}

// The shell reads commands only after a stop; a byte sent earlier stays in the pipe and answers
// the next one.
void PtyTerminal::ForegroundJob() {
  if (jobCommands_ >= 0)
    WriteAllTo(jobCommands_, "f");
}

PtyTerminal::InputMode PtyTerminal::TerminalInputMode() const {
  // The master side reports the mode of the terminal's other side.
  termios mode{};
  InputMode result;
  if (master_ >= 0 && tcgetattr(master_, &mode) == 0) {
    result.lines = (mode.c_lflag & ICANON) != 0;
    result.echo = (mode.c_lflag & ECHO) != 0;
  }
  return result;
}

void PtyTerminal::Release() {
  if (gate_ < 0)
    return;
  close(gate_);  // the end of the pipe lets the held program go on
  gate_ = -1;
}

bool PtyTerminal::OpenNextReader() {
  if (master_ < 0 || reader_ >= 0)
    return reader_ >= 0;
  const char* name = ptsname(master_);
  if (name == nullptr)
    return false;
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  reader_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
  return reader_ >= 0;
}

// Suspends the terminal's output as Ctrl-S does: a program that writes can block until
// ResumeOutput.
void PtyTerminal::StopOutput() {
  if (reader_ >= 0)
    tcflow(reader_, TCOOFF);
}

void PtyTerminal::ResumeOutput() {
  if (reader_ >= 0)
    tcflow(reader_, TCOON);
}

std::string PtyTerminal::ReadAsNextReader(std::size_t count, std::chrono::milliseconds limit) {
  std::string got;
  if (reader_ < 0)
    return got;
  // Each byte as it was typed, as a shell's line editor reads them.
  termios mode{};
  if (tcgetattr(reader_, &mode) == 0) {
    // In line mode, typed bytes would be held back until a newline.
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    // TCSANOW leaves the pending input in place; TCSAFLUSH would discard the very bytes to be read
    // here.
    tcsetattr(reader_, TCSANOW, &mode);
  }
  const auto deadline = Clock::now() + limit;
  // Ends at count bytes or at the limit. The last read is appended whole, so the result may be
  // longer than count.
  while (got.size() < count && Clock::now() < deadline) {
    pollfd p{reader_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0)
      continue;
    char buf[256];
    const ssize_t n = read(reader_, buf, sizeof buf);
    if (n > 0)
      got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void PtyTerminal::Send(std::string_view keys) {
  std::size_t done = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (done < keys.size() && Clock::now() < deadline) {
    const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      // The terminal's input is full. Pumping meanwhile lets a program that is blocked on its own
      // output go on and read the keys.
      Pump(std::chrono::milliseconds(10));
    }
  }
}

// Collects the child once: after that exited_ keeps a later call from waiting for a pid that is no
// longer ours. A child ended by a signal gives -1.
void PtyTerminal::Reap(bool block) {
  if (pid_ <= 0 || exited_)
    return;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r == pid_) {
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
}

// Reads what the program wrote, waiting at most `wait` for the first bytes.
void PtyTerminal::Pump(std::chrono::milliseconds wait) {
  if (master_ < 0)
    return;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0)
    return;
  char buf[4096];
  for (;;) {
    // The master is non-blocking, so the loop ends when nothing is left, and also on the error
    // that follows once the other side is closed.
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0)
      break;
    rawOutput.append(buf, static_cast<std::size_t>(n));
    Input(buf, static_cast<std::size_t>(n));
  }
}

// Tests the condition before pumping, so one that already holds costs no wait. The child's end
// cuts the wait short, since no more output can come.
bool PtyTerminal::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (done())
      return true;
    Reap(false);
    if (exited_ || Clock::now() >= deadline) {
      // One last read before the verdict: the awaited output may have been written just before the
      // exit or the deadline.
      Pump(std::chrono::milliseconds(50));
      return done();
    }
    Pump(std::chrono::milliseconds(20));
  }
}

bool PtyTerminal::WaitForText(std::string_view utf8, std::chrono::milliseconds limit) {
  return WaitUntil([&] { return ScreenContains(utf8); }, limit);
}

int PtyTerminal::WaitExit(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Running()) {
    // Output must be read while waiting, or a program that fills the terminal's buffer would block
    // and never exit.
    Pump(std::chrono::milliseconds(20));
    Reap(false);
    if (Running() && Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      killed_ = true;
      Reap(true);
      // Set explicitly, because the program may have ended normally between the last Reap and the
      // kill; a run over its limit reports -1 either way.
      exitCode_ = -1;
    }
  }
  // Drain what the program wrote just before it ended.
  for (int quiet = 0; quiet < 3;) {
    // Three rounds in a row without new bytes end the drain; a round that brings some starts the
    // count again.
    const std::size_t before = rawOutput.size();
    Pump(std::chrono::milliseconds(20));
    quiet = rawOutput.size() == before ? quiet + 1 : 0;
  }
  return exitCode_;
}

// Columns and rows count from 1, libvterm's from 0. A position outside the screen gives a default
// TermCell.
TermCell PtyTerminal::Cell(int column, int row) const {
  TermCell out;
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell))
    return out;
  // A cell never written holds 0 and is read as a blank; the further entries are combining marks
  // on the same character.
  out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    out.marks += static_cast<char32_t>(cell.chars[i]);
  out.width = cell.width;
  out.fg = DosColour(cell.fg, false);
  out.bg = DosColour(cell.bg, true);
  out.blink = cell.attrs.blink;
  out.bold = cell.attrs.bold;
  out.reverse = cell.attrs.reverse;
  out.underline = cell.attrs.underline != 0;
  return out;
}

std::string PtyTerminal::RowText(int row) const {
  std::string text;
  // Length of the text up to the last cell that is not a plain blank. Cutting there drops the
  // padding but keeps inner blanks, and coloured blanks at the end go too.
  std::size_t kept = 0;
  for (int column = 1; column <= columns_; ++column) {
    const TermCell cell = Cell(column, row);
    AppendUtf8(text, cell.ch);
    for (const char32_t mark : cell.marks)
      AppendUtf8(text, mark);
    if (cell.ch != U' ' || !cell.marks.empty())
      kept = text.size();
    // A wide character covers the next cell too.
    column += cell.width > 1 ? cell.width - 1 : 0;
  }
  text.resize(kept);
  return text;
}

std::string PtyTerminal::Dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", row);
    out += label + RowText(row) + "\n";
  }
  return out;
}

bool PtyTerminal::ScreenContains(std::string_view utf8) const {
  return FindRow(utf8) != 0;
}

// Searches row by row, so text that wraps onto the next row is not found. 0 can mean none because
// rows start at 1.
int PtyTerminal::FindRow(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row) {
    if (RowText(row).find(utf8) != std::string::npos)
      return row;
  }
  return 0;
}

int PtyTerminal::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

int PtyTerminal::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

// Looks at the attributes the next character would get, not at those of any cell on the screen.
bool PtyTerminal::PenIsDefault() const {
  VTermValue fg{}, bg{}, blink{}, bold{}, reverse{};
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &blink);
  vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &reverse);
  return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) &&
         !blink.boolean && !bold.boolean && !reverse.boolean;
}

// Tries it out on the emulator, which alters the screen: look at the contents before calling this.
// At 80 columns it writes 81 Ws, and the cursor ends in column 2 with auto-wrap, in column 80
// without. On the last row wrapping scrolls, so the row number does not change there.
bool PtyTerminal::AutoWrapOn() {
  Feed("\r\n");
  const int row = CursorRow();
  Feed(std::string(static_cast<std::size_t>(columns_) + 1, 'W'));
  // With auto-wrap the last W lands at column 1 of the next row; without it the cursor stays
  // in the last column and the W overwrites it.
  return CursorColumn() == 2 && (CursorRow() == row + 1 || row == rows_);
}

// The emulator calls Output during press, so the bytes are complete when press returns, and none
// of them reach the program.
std::string PtyTerminal::CaptureKey(const std::function<void()>& press) {
  capturing_ = true;
  captured_.clear();
  press();
  capturing_ = false;
  return Printable(captured_);
}

// The bytes depend on the cursor key mode the program has left: \x1B[A in normal mode, \x1BOA in
// application mode.
std::string PtyTerminal::UpKeyBytes() {
  return CaptureKey([&] { vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE); });
}

// Shows the keypad mode in the same way: a plain 0 in numeric mode, \x1BOp in application mode.
std::string PtyTerminal::KeypadZeroBytes() {
  return CaptureKey([&] { vterm_keyboard_key(vt_, VTERM_KEY_KP_0, VTERM_MOD_NONE); });
}

}  // namespace mottario::testing
