// The console back end for a terminal: every change of the screen model as ECMA-48 sequences
// and the cells' characters in UTF-8, gathered in a buffer and written out in one piece.
//
// The terminal is never asked where its cursor is. The model's row 1 is the row the cursor
// stands on when the program starts, and the cursor is placed by moves relative to where it
// is: up by a cursor-up sequence, down by line feeds, so that the terminal scrolls its own
// screen where the start row lay lower than the model's. A clear of the screen puts both at
// the top left, so from then on the model's rows are the terminal's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/output_buffer.h"

namespace mottario::platform {

struct TerminalSize {
  int rows = 25;
  int columns = kColumns;
};

// The size of the terminal on fd as the system knows it; 25 rows and 80 columns for what it
// cannot tell.
TerminalSize AskTerminalSize(int fd);

// The columns of the screen model on a terminal: its own, up to kColumns.
int ScreenColumns(const TerminalSize& size);

// Whether a terminal of this TERM name places its cursor by ECMA-48 sequences: a name from a
// list of common terminals, alone or followed by "-" or "." and a variant ("xterm-256color",
// "screen.xterm-256color"). "dumb", an empty name and every other name are not.
bool TerminalMovesCursor(std::string_view term);

class TerminalConsole : public ConsoleBackend {
 public:
  // outputFd: the terminal's display; size: the terminal's (the model has its rows and
  // ScreenColumns); colour: whether colour and blink attributes are written at all; form: how
  // characters are written.
  //
  // The output starts on a row of its own, so that text the cursor's row already holds (a
  // prompt without a line end) stays: with auto-wrap on, a blank is written in each of the
  // terminal's columns, then a carriage return. From the start of a row the blanks reach its
  // last column and wait there for a wrap, which the return drops: the cursor is back where it
  // was. After text they wrap to the next row, and the return leaves the cursor at its start.
  // Then auto-wrap goes off.
  TerminalConsole(int outputFd, TerminalSize size, bool colour = true,
                  OutputForm form = OutputForm::kUtf8);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void CellWritten(int column, int row, Cell cell) override;
  void CellsWritten(int column, int row, std::span<const Cell> cells) override;
  void CursorMoved(int column, int row) override;
  void Bell() override;
  void ScrolledUp(std::span<const Cell> lostText, bool continues, std::uint16_t fillAttr) override;
  void ScreenCleared(std::uint16_t attr) override;
  void RowCleared(int fromColumn, int row, std::uint16_t attr) override;
  void FormChosen(OutputForm form) override { form_ = form; }
  void Flush() override;
  // The first failure of a write, which ends all writing; kWritten while there is none.
  OutputState Output() const override { return output_.State(); }
  // The cursor ends at the start of a row of its own below the last text, so that a shell's
  // prompt overwrites nothing; then the terminal is given back.
  void Finish(const Console& screen) override;

 private:
  // One cell's glyph at its place in its colours.
  void PutGlyph(int column, int row, Cell cell);
  void SendAttribute(std::uint16_t attr);
  // Line feeds in the terminal's own colours: a row they scroll in is blank as the shell's.
  void LineFeeds(int count);
  void PlaceCursor(int column, int row);
  // After a stop the terminal has its own colours, and the shell has moved its cursor: the
  // colours are sent again and the column is placed again.
  void CatchUpAfterStop();

  int outputFd_;
  int rows_;
  int columns_;
  bool colour_;
  OutputForm form_;
  std::optional<std::uint16_t> sentAttr_;  // the colours in force, none: the terminal's own
  // Where the terminal's cursor is in the model's rows (its column 0 where it is not known);
  // and where the model's cursor is.
  int terminalColumn_ = 0, terminalRow_ = 1;
  int column_ = 1, row_ = 1;
  int continuesSeen_ = 0;
  bool finished_ = false;
  std::string text_;     // a cell's text as it is drawn
  OutputBuffer output_;  // last: a short output touches only the start of its room
};

}  // namespace mottario::platform
