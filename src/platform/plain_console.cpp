#include "platform/plain_console.h"

#include "platform/posix_io.h"
#include "platform/terminal_restore.h"

namespace mottario::platform {
namespace {

constexpr std::size_t kBufferLimit = 1 << 16;

bool IsBlank(std::uint8_t c) {
  return c == ' ' || c == 0;
}

}  // namespace

PlainConsole::~PlainConsole() {
  WriteOut();
}

void PlainConsole::AppendRow(std::span<const Cell> row) {
  std::size_t end = row.size();
  while (end > 0 && IsBlank(row[end - 1].ch))
    --end;
  for (std::size_t i = 0; i < end; ++i)
    buffer_ += Cp437Glyph(row[i].ch);
  buffer_ += '\n';
  if (buffer_.size() > kBufferLimit)
    WriteOut();
}

void PlainConsole::WriteOut() {
  if (buffer_.empty())
    return;
  posix::WriteAll(outputFd_, buffer_);
  buffer_.clear();
}

void PlainConsole::ScrolledUp(std::span<const Cell> lostRow, std::uint8_t /*fillAttr*/) {
  if (!finished_)
    AppendRow(lostRow);
}

void PlainConsole::Flush() {
  WriteOut();
}

void PlainConsole::Finish(const Console& screen) {
  if (finished_)
    return;
  finished_ = true;
  const int last = screen.LastNonBlankRow();
  for (int row = 1; row <= last; ++row)
    AppendRow(screen.RowCells(row));
  WriteOut();
  // Standard input may still be a terminal in raw mode.
  terminal::RestoreTerminal();
}

}  // namespace mottario::platform
