// A program run in a pseudo-terminal whose output a terminal emulator (libvterm) renders, so a
// test can read back the screen a person would see: characters, colours, blink, cursor, and
// the emulator's own state after the program has ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace mottario::testing {

// Colours as DOS numbers: 0 to 15 for the 16 indexed colours (SGR 30-37 and 90-97 mapped back
// from ANSI order), kDefaultColour for the terminal's own colour, kOtherColour for anything
// else (a 256-colour index or a direct colour).
inline constexpr int kDefaultColour = -1;
inline constexpr int kOtherColour = -2;

struct TermCell {
  char32_t ch = U' ';    // the first code point of the cell, a blank for an empty one
  std::u32string marks;  // the code points drawn with the first (combining marks)
  int width = 1;         // 2 for a wide character, whose next cell it also covers
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

class PtyTerminal {
 public:
  PtyTerminal(int rows = 25, int columns = 80);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Bytes rendered as if an earlier program (a shell) had written them.
  void Feed(std::string_view bytes);

  // Starts the program on a new pseudo-terminal of the emulator's size, in workingDir, with
  // the environment below. False when the terminal or the process could not be made.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workingDir);
  // Variables set (or, without a value, unset) for the program.
  std::map<std::string, std::optional<std::string>> environment = {{"TERM", "xterm"}};
  // With holdStart the program is started only by Release(), so that a test can type keys
  // and open the next reader first.
  bool holdStart = false;
  void Release();

  // With jobControl the program runs as a job of a small shell in the terminal's session, in a
  // process group of its own that has the terminal's foreground, as under a shell with job
  // control: Ctrl-Z stops it, and the shell then takes the terminal.
  bool jobControl = false;
  // The program's process (the job's, under jobControl); -1 before it is known.
  pid_t ProgramPid();
  // Renders the output until the job has stopped (or continued) once more than `seen` times,
  // the program has ended, or the time is up; whether it has. After a stop everything the
  // program wrote before it is rendered.
  bool WaitJobStopped(int seen, std::chrono::milliseconds limit);
  bool WaitJobContinued(int seen, std::chrono::milliseconds limit);
  int JobStops() const { return jobStops_; }
  int JobContinues() const { return jobContinues_; }
  // The shell's `fg`: the terminal's foreground to the stopped job, then SIGCONT.
  void ForegroundJob();

  // The input mode of the terminal as the program's side has it.
  struct InputMode {
    bool lines = false;  // ICANON: input by whole lines
    bool echo = false;   // ECHO
  };
  InputMode TerminalInputMode() const;

  // The terminal's side opened by the test, as the next program to read the terminal after
  // this one (a shell): opened before the program ends, it keeps what was typed. Its output
  // can be stopped and resumed as Ctrl-S and Ctrl-Q would.
  bool OpenNextReader();
  void StopOutput();
  void ResumeOutput();
  // What the next reader reads: bytes until count have come or the time is up.
  std::string ReadAsNextReader(std::size_t count, std::chrono::milliseconds limit);
  // Types bytes at the terminal.
  void Send(std::string_view keys);
  // Renders the program's output until done() holds, the program has ended, or the time is up;
  // the result of done() at that point.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  bool WaitForText(std::string_view utf8, std::chrono::milliseconds limit);
  // Renders the output until the program ends and the terminal is drained; kills the program
  // when it outlives the limit. The exit code, or -1 when it did not exit by itself.
  int WaitExit(std::chrono::milliseconds limit);
  bool Running() const { return pid_ > 0 && !exited_; }
  bool Killed() const { return killed_; }

  // Cells and cursor, 1-based.
  TermCell Cell(int column, int row) const;
  // The row as UTF-8, trailing blanks dropped.
  std::string RowText(int row) const;
  // Every row, numbered, for failure messages.
  std::string Dump() const;
  bool ScreenContains(std::string_view utf8) const;
  // The first row (from 1) whose text contains utf8, 0 when none does.
  int FindRow(std::string_view utf8) const;
  int CursorColumn() const;
  int CursorRow() const;
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // The emulator's own state, for after the program has ended.
  bool PenIsDefault() const;
  // Writes a row of more than 80 characters on a new line and tells whether it wrapped.
  bool AutoWrapOn();
  // What the emulator sends for the Up key and for keypad 0: ESC [ A and "0" unless the
  // program left the cursor or keypad application modes on.
  std::string UpKeyBytes();
  std::string KeypadZeroBytes();

  // What the program did to the emulator beyond cells and cursor.
  std::vector<std::string> termProps;         // e.g. "title=...", "altscreen=1"
  std::vector<std::string> unknownSequences;  // sequences the emulator did not know
  int bells = 0;
  std::string rawOutput;           // every byte the program wrote
  std::vector<int> cursorQueries;  // rows the emulator answered to a position query

 private:
  void Pump(std::chrono::milliseconds wait);
  void Reap(bool block);
  void ReadJobEvents();
  void Input(const char* bytes, std::size_t n);
  std::string CaptureKey(const std::function<void()>& press);

  friend struct PtyTerminalCallbacks;

  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int master_ = -1;
  int reader_ = -1;
  int gate_ = -1;  // the write end of the pipe the held program waits on
  pid_t pid_ = -1;
  int jobCommands_ = -1;  // to the shell: 'f' for fg
  int jobEvents_ = -1;    // from the shell: "P<pid>\n", then 'S' for a stop, 'C' for a continue
  std::string jobEventBytes_;
  pid_t programPid_ = -1;
  int jobStops_ = 0;
  int jobContinues_ = 0;
  bool exited_ = false;
  bool killed_ = false;
  int exitCode_ = -1;
  bool capturing_ = false;
  std::string captured_;
};

}  // namespace mottario::testing
