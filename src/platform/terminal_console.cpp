#include "platform/terminal_console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "platform/bounded_string.h"
#include "platform/posix_io.h"
#include "platform/terminal_restore.h"

namespace mottario::platform {
namespace {

// ECMA-48 colour numbers of the DOS colours 0 to 7 (black, blue, green, cyan, red, magenta,
// brown, light grey); the bright DOS colours 8 to 15 are the same plus 60.
constexpr int kColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::string_view kAutoWrapOff = "\x1b[?7l";
constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr int kAnswerTimeoutMs = 100;
// Output gathered beyond this goes out before the next flush, so the buffer stays small.
constexpr std::size_t kBufferLimit = 1 << 16;

void AppendNumber(std::string& out, int value) {
  out += std::to_string(value);
}

// "ESC [ row ; column R", the answer to the cursor query.
struct CursorAnswer {
  int row = 0, column = 0;
};

std::optional<CursorAnswer> ParseAnswer(std::string_view text) {
  if (text.size() < 6 || text.substr(0, 2) != "\x1b[" || text.back() != 'R')
    return std::nullopt;
  CursorAnswer answer;
  int* field = &answer.row;
  bool digits = false;
  for (char c : text.substr(2, text.size() - 3)) {
    if (c >= '0' && c <= '9') {
      *field = std::min(*field * 10 + (c - '0'), 10000);
      digits = true;
    } else if (c == ';' && field == &answer.row && digits) {
      field = &answer.column;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (field != &answer.column || !digits)
    return std::nullopt;
  return answer;
}

// Whether text may still grow into an answer to the cursor query.
bool MayBeAnswer(std::string_view text) {
  if (text.empty() || text[0] != '\x1b')
    return false;
  if (text.size() >= 2 && text[1] != '[')
    return false;
  for (char c : text.substr(std::min<std::size_t>(2, text.size()))) {
    if (!((c >= '0' && c <= '9') || c == ';' || c == 'R'))
      return false;
  }
  return text.find('R') == std::string_view::npos || text.back() == 'R';
}

}  // namespace

int TerminalRows(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0)
    return size.ws_row;
  return 25;
}

TerminalConsole::TerminalConsole(int outputFd, int answerFd, int rows)
    : outputFd_(outputFd), answerFd_(answerFd), rows_(rows) {
  // The model breaks its lines itself after column 80.
  Append(kAutoWrapOff);
  terminal::NoteDisplay(outputFd_);
}

TerminalConsole::~TerminalConsole() {
  if (!finished_) {
    Append(terminal::kDisplayRestore);
    WriteOut();
    terminal::ForgetDisplay(outputFd_);
  }
}

void TerminalConsole::Append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferLimit)
    WriteOut();
  buffer_ += bytes;
}

void TerminalConsole::WriteOut() {
  if (buffer_.empty())
    return;
  posix::WriteAll(outputFd_, buffer_);
  buffer_.clear();
}

void TerminalConsole::SendAttribute(std::uint8_t attr) {
  if (sentAttr_ == attr)
    return;
  sentAttr_ = attr;
  const int colour = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  AppendNumber(sgr, (colour < 8 ? 30 : 90) + kColourOrder[colour & 7]);
  sgr += ';';
  AppendNumber(sgr, 40 + kColourOrder[background]);
  if ((attr & 0x80) != 0)
    sgr += ";5";
  sgr += 'm';
  Append(sgr);
}

void TerminalConsole::PlaceCursor(int column, int row) {
  if (terminalColumn_ == column && terminalRow_ == row)
    return;
  std::string cup = "\x1b[";
  AppendNumber(cup, row);
  cup += ';';
  AppendNumber(cup, column);
  cup += 'H';
  Append(cup);
  terminalColumn_ = column;
  terminalRow_ = row;
}

std::optional<int> TerminalConsole::QueryCursorRow() {
  if (answerFd_ < 0)
    return std::nullopt;
  WriteOut();
  termios before{};
  const bool isTerminal = posix::Retry([&] { return tcgetattr(answerFd_, &before); }) == 0;
  if (isTerminal) {
    terminal::SaveMode(answerFd_);
    termios answering = before;
    answering.c_lflag &= ~ICANON;  // the answer is read as it arrives, without a line end
    answering.c_lflag &= ~ECHO;    // and the terminal does not show it
    answering.c_cc[VMIN] = 0;      // reads return at once; the waiting is done by poll
    answering.c_cc[VTIME] = 0;
    posix::Retry([&] { return tcsetattr(answerFd_, TCSANOW, &answering); });
  }
  posix::WriteAll(outputFd_, kCursorQuery);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  BoundedString<24> candidate;
  std::string stray;
  const auto keep = [&stray](std::string_view bytes) {
    if (stray.size() < 256)
      stray += bytes;
  };
  std::optional<CursorAnswer> answer;
  while (!answer) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !posix::WaitForInput(answerFd_, static_cast<int>(left)))
      break;
    char byte = 0;
    if (posix::Retry([&] { return ::read(answerFd_, &byte, 1); }) != 1)
      break;
    if (byte == '\x1b' || !candidate.Empty()) {
      if (byte == '\x1b' && !candidate.Empty()) {
        keep(candidate);
        candidate.Clear();
      }
      candidate.Append(byte);
      if (!MayBeAnswer(candidate) || candidate.Full()) {
        keep(candidate);
        candidate.Clear();
      } else if (byte == 'R') {
        answer = ParseAnswer(candidate);
        if (!answer)
          keep(candidate);
        candidate.Clear();
      }
    } else {
      keep(std::string_view(&byte, 1));
    }
  }
  keep(candidate);
  if (isTerminal)
    posix::Retry([&] { return tcsetattr(answerFd_, TCSANOW, &before); });
  if (!stray.empty() && strayInput_)
    strayInput_(stray);
  if (!answer)
    return std::nullopt;
  terminalRow_ = answer->row;
  terminalColumn_ = answer->column;
  return answer->row;
}

void TerminalConsole::CellWritten(int column, int row, Cell cell) {
  PlaceCursor(column, row);
  SendAttribute(cell.attr);
  const std::string_view glyph = Cp437Glyph(cell.ch);
  Append(glyph);
  // Past column 80 the terminal may be wider or may hold the cursor back; and a terminal may
  // show a glyph outside ASCII in two columns. Either way the next cell places the cursor.
  terminalColumn_ = (glyph.size() == 1 && column < kColumns) ? column + 1 : 0;
}

void TerminalConsole::CursorMoved(int column, int row) {
  column_ = column;
  row_ = row;
}

void TerminalConsole::Bell() {
  Append("\a");
}

void TerminalConsole::ScrolledUp(std::span<const Cell> /*lostRow*/, std::uint8_t fillAttr) {
  // A line feed on the bottom row moves the screen up; the new row is then cleared in the
  // fill attribute (also where the terminal does not fill it in the current colours).
  if (terminalRow_ == rows_) {
    Append("\r");
  } else {
    PlaceCursor(1, rows_);
  }
  SendAttribute(fillAttr);
  Append("\n\x1b[2K");
  terminalColumn_ = 1;
  terminalRow_ = rows_;
}

void TerminalConsole::ScreenCleared(std::uint8_t attr) {
  SendAttribute(attr);
  Append("\x1b[2J\x1b[H");
  terminalColumn_ = 1;
  terminalRow_ = 1;
}

void TerminalConsole::RowCleared(int fromColumn, int row, std::uint8_t attr) {
  PlaceCursor(fromColumn, row);
  SendAttribute(attr);
  Append("\x1b[K");
}

void TerminalConsole::Flush() {
  if (row_ > 0)
    PlaceCursor(column_, row_);
  WriteOut();
}

void TerminalConsole::Finish(const Console& /*screen*/) {
  if (finished_)
    return;
  finished_ = true;
  if (row_ > 0)
    PlaceCursor(column_, row_);
  Append(terminal::kDisplayRestore);
  WriteOut();
  terminal::ForgetDisplay(outputFd_);
  terminal::RestoreTerminal();
}

}  // namespace mottario::platform
