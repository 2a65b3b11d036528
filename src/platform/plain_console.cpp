#include "platform/plain_console.h"

#include <cerrno>

#include "platform/blanks.h"
#include "platform/posix_io.h"
#include "platform/terminal_restore.h"

namespace mottario::platform {
namespace {

constexpr std::size_t kBufferLimit = 1 << 16;

}  // namespace

PlainConsole::~PlainConsole() {
  WriteOut();
}

void PlainConsole::AppendRow(std::span<const Cell> row) {
  for (const Cell& cell : WithoutTrailingBlanks(row))
    buffer_ += Cp437Glyph(cell.ch);
  buffer_ += '\n';
  if (buffer_.size() > kBufferLimit)
    WriteOut();
}

void PlainConsole::WriteOut() {
  if (buffer_.empty())
    return;
  // After a failure nothing more is written: the text could only come out with a gap in it.
  if (state_ == OutputState::kWritten && !posix::WriteAll(outputFd_, buffer_))
    state_ = errno == EPIPE ? OutputState::kReaderQuit : OutputState::kFailed;
  buffer_.clear();
}

void PlainConsole::ScrolledUp(std::span<const Cell> lostRow, std::uint8_t /*fillAttr*/) {
  if (finished_)
    return;
  if (rowsWritten_ > 0) {
    --rowsWritten_;  // written already
    return;
  }
  AppendRow(lostRow);
}

void PlainConsole::ScreenCleared(std::uint8_t /*attr*/) {
  rowsWritten_ = 0;
}

void PlainConsole::Flush() {
  WriteOut();
}

void PlainConsole::FlushScreen(const Console& screen) {
  if (!finished_) {
    const int last = screen.LastNonBlankRow();
    for (int row = rowsWritten_ + 1; row <= last; ++row)
      AppendRow(screen.RowCells(row));
    if (last > rowsWritten_)
      rowsWritten_ = last;
  }
  WriteOut();
}

void PlainConsole::Finish(const Console& screen) {
  if (finished_)
    return;
  finished_ = true;
  const int last = screen.LastNonBlankRow();
  for (int row = rowsWritten_ + 1; row <= last; ++row)
    AppendRow(screen.RowCells(row));
  WriteOut();
  // Standard input may still be a terminal in raw mode.
  terminal::RestoreTerminal();
}

}  // namespace mottario::platform
