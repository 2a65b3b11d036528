#include "platform/plain_console.h"

#include <algorithm>

#include "platform/terminal_restore.h"

namespace mottario::platform {

PlainConsole::~PlainConsole() {
  output_.WriteOut();
}

void PlainConsole::AppendRow(std::span<const Cell> text, bool continues) {
  // Room for the row in one write: a cell's characters take at most four bytes each.
  output_.MakeRoom(text.size() * 4 * (1 + Cell::kMarkRoom) + 1);
  output_.AppendCells(text, form_);
  lineOpen_ = continues;
  if (!continues)
    output_.Append('\n');
}

void PlainConsole::EndOpenLine() {
  if (lineOpen_)
    output_.Append('\n');
  lineOpen_ = false;
}

int PlainConsole::AppendScreen(const Console& screen) {
  const int last = screen.LastNonBlankRow();
  for (int row = rowsWritten_ + 1; row <= last; ++row)
    AppendRow(screen.RowLine(row), screen.RowContinues(row));
  return last;
}

void PlainConsole::ScrolledUp(std::span<const Cell> lostText, bool continues,
                              std::uint16_t /*fillAttr*/) {
  if (finished_)
    return;
  if (rowsWritten_ > 0) {
    --rowsWritten_;  // written already
    return;
  }
  AppendRow(lostText, continues);
}

void PlainConsole::ScreenCleared(std::uint16_t /*attr*/) {
  EndOpenLine();
  rowsWritten_ = 0;
}

void PlainConsole::Flush() {
  output_.WriteOut();
}

void PlainConsole::FlushScreen(const Console& screen) {
  if (!finished_) {
    // The last filled row can lie above those written: with 5 written and 3 filled now, the count
    // stays 5, or rows 4 and 5 could go out again.
    rowsWritten_ = std::max(rowsWritten_, AppendScreen(screen));
  }
  output_.WriteOut();
}

void PlainConsole::Finish(const Console& screen) {
  if (finished_)
    return;
  finished_ = true;
  AppendScreen(screen);
  EndOpenLine();
  output_.WriteOut();
  // Standard input may still be a terminal in raw mode.
  terminal::RestoreTerminal();
}

}  // namespace mottario::platform
