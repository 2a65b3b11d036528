// The console back end for an output that is no terminal (a pipe, a file): plain text of what
// a person would read on the screen, each row once, without colours or escape sequences. A row
// whose text reached its end and went on in the next row is written joined with that row, so
// that a long line comes out whole, as a program reading it wants it.
#pragma once

#include "platform/console.h"
#include "platform/output_buffer.h"

namespace mottario::platform {

inline constexpr int kPlainRows = 25;

class PlainConsole : public ConsoleBackend {
 public:
  explicit PlainConsole(int outputFd, OutputForm form = OutputForm::kUtf8)
      : form_(form), output_(outputFd) {}
  ~PlainConsole() override;
  PlainConsole(const PlainConsole&) = delete;
  PlainConsole& operator=(const PlainConsole&) = delete;

  // A row goes out whole once it is final: nothing to do for each cell.
  void CellsWritten(int /*column*/, int /*row*/, std::span<const Cell> /*cells*/) override {}
  // A row that leaves the top of the screen is final: it is written out.
  void ScrolledUp(std::span<const Cell> lostText, bool continues, std::uint16_t fillAttr) override;
  // The rows written by FlushScreen are gone from the screen.
  void ScreenCleared(std::uint16_t attr) override;
  void FormChosen(OutputForm form) override { form_ = form; }
  void Flush() override;
  // The rows on the screen up to the last one that holds a character are written out now;
  // they are final: later changes to them are not written, the rows below them still are.
  void FlushScreen(const Console& screen) override;
  // The first failure of a write, which ends all writing; kWritten while there is none.
  OutputState Output() const override { return output_.State(); }
  // The rows still on the screen, up to the last one that holds a character.
  void Finish(const Console& screen) override;

 private:
  // A row's text, and the line end unless the row continues in the next one.
  void AppendRow(std::span<const Cell> text, bool continues);
  // The line end of a row that was to continue, where nothing more of it comes.
  void EndOpenLine();
  // Rows rowsWritten_ + 1 to the screen's last one that holds a character; that row.
  int AppendScreen(const Console& screen);

  // Rows at the top of the screen already written by FlushScreen.
  int rowsWritten_ = 0;
  // Whether the last row written continues, its line end not written yet.
  bool lineOpen_ = false;
  bool finished_ = false;
  OutputForm form_;
  OutputBuffer output_;  // last: a short output touches only the start of its room
};

}  // namespace mottario::platform
