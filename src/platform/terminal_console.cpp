#include "platform/terminal_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "platform/terminal_restore.h"
#include "platform/unicode.h"

namespace mottario::platform {
namespace {

// ECMA-48 colour numbers of the DOS colours 0 to 7 (black, blue, green, cyan, red, magenta,
// brown, light grey); the bright DOS colours 8 to 15 are the same plus 60.
constexpr int kColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::string_view kAutoWrapOn = "\x1b[?7h";
constexpr std::string_view kAutoWrapOff = "\x1b[?7l";
constexpr std::string_view kDefaultColours = "\x1b[0m";

// Terminals that place the cursor by ECMA-48 sequences, by the first part of their TERM name.
constexpr std::string_view kMovingTerminals[] = {
    "alacritty", "ansi",  "contour", "cygwin", "eterm",  "Eterm", "foot",    "gnome",  "iterm",
    "iterm2",    "kitty", "konsole", "linux",  "mintty", "putty", "rxvt",    "screen", "st",
    "tmux",      "vt100", "vt102",   "vt220",  "vt320",  "vte",   "wezterm", "xterm",
};

// A control sequence of a few numbers, built in place so that it is appended in one piece.
class Sequence {
 public:
  explicit Sequence(std::string_view start) { Add(start); }
  void Add(std::string_view text) {
    for (char c : text) {
      if (size_ < sizeof bytes_)
        bytes_[size_++] = c;
    }
  }
  void Add(int value) {
    const auto result = std::to_chars(bytes_ + size_, bytes_ + sizeof bytes_, value);
    if (result.ec == std::errc())
      size_ = static_cast<std::size_t>(result.ptr - bytes_);
  }
  std::string_view View() const { return {bytes_, size_}; }

 private:
  // The longest: "\x1b[0;1;4;97;47;5m"; a cursor move of up to ten digits.
  char bytes_[32];
  std::size_t size_ = 0;
};

}  // namespace

TerminalSize AskTerminalSize(int fd) {
  TerminalSize size;
  winsize asked{};
  if (ioctl(fd, TIOCGWINSZ, &asked) == 0) {
    if (asked.ws_row > 0)
      size.rows = asked.ws_row;
    if (asked.ws_col > 0)
      size.columns = asked.ws_col;
  }
  return size;
}

int ScreenColumns(const TerminalSize& size) {
  return std::min(size.columns, kColumns);
}

bool TerminalMovesCursor(std::string_view term) {
  const std::string_view name = term.substr(0, term.find_first_of("-."));
  for (std::string_view known : kMovingTerminals) {
    if (name == known)
      return true;
  }
  return false;
}

TerminalConsole::TerminalConsole(int outputFd, TerminalSize size, bool colour, OutputForm form)
    : outputFd_(outputFd),
      rows_(size.rows),
      columns_(ScreenColumns(size)),
      colour_(colour),
      form_(form),
      continuesSeen_(terminal::ContinueCount()),
      output_(outputFd) {
  output_.Append(kAutoWrapOn);
  for (int column = 0; column < size.columns; ++column)
    output_.Append(' ');
  output_.Append('\r');
  // The model breaks its lines itself after its last column.
  output_.Append(kAutoWrapOff);
  terminal::NoteDisplay(outputFd_);
}

TerminalConsole::~TerminalConsole() {
  if (!finished_) {
    output_.Append(terminal::kDisplayRestore);
    output_.WriteOut();
    terminal::ForgetDisplay(outputFd_);
  }
}

void TerminalConsole::CatchUpAfterStop() {
  const int continues = terminal::ContinueCount();
  if (continues == continuesSeen_)
    return;
  continuesSeen_ = continues;
  sentAttr_.reset();
  terminalColumn_ = 0;
}

void TerminalConsole::SendAttribute(std::uint16_t attr) {
  if (!colour_ || sentAttr_ == attr)
    return;
  sentAttr_ = attr;
  const int colour = attr & 0x0F;
  const int background = (attr >> 4) & 0x07;
  Sequence sgr("\x1b[0;");
  if ((attr & kBold) != 0)
    sgr.Add("1;");
  if ((attr & kUnderline) != 0)
    sgr.Add("4;");
  if ((attr & kDefaultForeground) != 0)
    sgr.Add(39);
  else
    sgr.Add((colour < 8 ? 30 : 90) + kColourOrder[colour & 7]);
  sgr.Add(";");
  sgr.Add((attr & kDefaultBackground) != 0 ? 49 : 40 + kColourOrder[background]);
  if ((attr & 0x80) != 0)
    sgr.Add(";5");
  sgr.Add("m");
  output_.Append(sgr.View());
}

void TerminalConsole::LineFeeds(int count) {
  if (count <= 0)
    return;
  if (sentAttr_) {
    output_.Append(kDefaultColours);
    sentAttr_.reset();
  }
  for (int i = 0; i < count; ++i)
    output_.Append('\n');
  // The terminal may have turned each into a carriage return and a line feed.
  terminalColumn_ = 0;
}

void TerminalConsole::PlaceCursor(int column, int row) {
  if (row > terminalRow_) {
    LineFeeds(row - terminalRow_);
  } else if (row < terminalRow_) {
    Sequence up("\x1b[");
    up.Add(terminalRow_ - row);
    up.Add("A");
    output_.Append(up.View());
  }
  terminalRow_ = row;
  if (terminalColumn_ == column)
    return;
  if (column == 1) {
    output_.Append('\r');
  } else {
    Sequence across("\x1b[");
    across.Add(column);
    across.Add("G");
    output_.Append(across.View());
  }
  terminalColumn_ = column;
}

void TerminalConsole::PutGlyph(int column, int row, Cell cell) {
  // The second column of a wide cluster is drawn with its first.
  if (cell.width == 0)
    return;
  PlaceCursor(column, row);
  SendAttribute(cell.attr);
  if (cell.ch >= 0x20 && cell.ch < 0x7F && cell.markSize == 0) {
    output_.Append(static_cast<char>(cell.ch));
    terminalColumn_ = column < columns_ ? column + 1 : 0;
    return;
  }
  text_.clear();
  // A mark without a character before it in its cluster is drawn on a blank of its own.
  if (CharWidth(cell.ch) == 0)
    text_ += ' ';
  AppendCellOutput(text_, cell, form_);
  output_.Append(text_);
  // In the last column the terminal may be wider or may hold the cursor back; and a terminal
  // may draw a character outside ASCII in other columns than the model counts. Either way the
  // next cell places the cursor.
  terminalColumn_ = 0;
}

void TerminalConsole::CellWritten(int column, int row, Cell cell) {
  CatchUpAfterStop();
  PutGlyph(column, row, cell);
}

void TerminalConsole::CellsWritten(int column, int row, std::span<const Cell> cells) {
  CatchUpAfterStop();
  for (const Cell& cell : cells)
    PutGlyph(column++, row, cell);
}

void TerminalConsole::CursorMoved(int column, int row) {
  column_ = column;
  row_ = row;
}

void TerminalConsole::Bell() {
  CatchUpAfterStop();
  output_.Append('\a');
}

void TerminalConsole::ScrolledUp(std::span<const Cell> /*lostText*/, bool /*continues*/,
                                 std::uint16_t fillAttr) {
  CatchUpAfterStop();
  // The model scrolls only from its bottom row, where the terminal's cursor then stands too:
  // a line feed there moves the screen up. The new row is cleared in the fill attribute (also
  // where the terminal does not fill it in the current colours).
  PlaceCursor(1, rows_);
  SendAttribute(fillAttr);
  output_.Append("\n\x1b[2K");
  terminalColumn_ = 0;
  terminalRow_ = rows_;
}

void TerminalConsole::ScreenCleared(std::uint16_t attr) {
  CatchUpAfterStop();
  SendAttribute(attr);
  output_.Append("\x1b[2J\x1b[H");
  terminalColumn_ = 1;
  terminalRow_ = 1;
}

void TerminalConsole::RowCleared(int fromColumn, int row, std::uint16_t attr) {
  CatchUpAfterStop();
  PlaceCursor(fromColumn, row);
  SendAttribute(attr);
  output_.Append("\x1b[K");
}

void TerminalConsole::Flush() {
  CatchUpAfterStop();
  if (row_ > 0)
    PlaceCursor(column_, row_);
  output_.WriteOut();
}

void TerminalConsole::Finish(const Console& screen) {
  if (finished_)
    return;
  finished_ = true;
  CatchUpAfterStop();
  // The cursor's row if it holds no text, else the row below the last text; column 1.
  const int lastText = screen.LastNonBlankRow();
  const int row = row_ > lastText ? row_ : lastText + 1;
  if (row <= rows_) {
    PlaceCursor(1, row);
  } else {
    // Below the bottom row: a line feed there scrolls one in.
    PlaceCursor(1, rows_);
    LineFeeds(1);
    PlaceCursor(1, rows_);
  }
  output_.Append(terminal::kDisplayRestore);
  output_.WriteOut();
  terminal::ForgetDisplay(outputFd_);
  terminal::RestoreTerminal();
}

}  // namespace mottario::platform
