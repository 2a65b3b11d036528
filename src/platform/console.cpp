#include "platform/console.h"

#include <algorithm>
#include <charconv>

#include "platform/blanks.h"

namespace mottario::platform {

void WriteNumber(Console& console, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  console.Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

Console::Console(int rows, ConsoleBackend* backend) : Console(rows, kColumns, backend) {}

Console::Console(int rows, int columns, ConsoleBackend* backend)
    : rows_(std::max(rows, 1)),
      columns_(std::clamp(columns, 1, kColumns)),
      backend_(backend),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_),
             Cell{' ', kStartAttribute}) {}

std::size_t Console::Index(int column, int row) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
         static_cast<std::size_t>(column - 1);
}

void Console::ScrollUp() {
  const auto width = static_cast<std::ptrdiff_t>(columns_);
  std::vector<Cell> lost(cells_.begin(), cells_.begin() + width);
  std::copy(cells_.begin() + width, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width, cells_.end(), Cell{' ', attribute_});
  if (backend_)
    backend_->ScrolledUp(lost, attribute_);
}

void Console::LineFeed() {
  if (row_ < rows_) {
    ++row_;
  } else {
    ScrollUp();
  }
}

void Console::PutCell(std::uint8_t c) {
  const Cell cell{c, attribute_};
  cells_[Index(column_, row_)] = cell;
  if (backend_)
    backend_->CellWritten(column_, row_, cell);
  if (column_ == columns_) {
    column_ = 1;
    LineFeed();
  } else {
    ++column_;
  }
}

void Console::Write(std::uint8_t c) {
  switch (c) {
    case 7:
      if (backend_)
        backend_->Bell();
      return;
    case 10:
      LineFeed();
      break;
    case 13:
      column_ = 1;
      break;
    default:
      PutCell(c);
      break;
  }
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

void Console::Write(std::string_view bytes) {
  for (char b : bytes)
    Write(static_cast<std::uint8_t>(b));
}

void Console::WriteGlyph(std::uint8_t c) {
  PutCell(c);
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

void Console::WriteGlyphs(std::string_view bytes) {
  for (char b : bytes)
    WriteGlyph(static_cast<std::uint8_t>(b));
}

void Console::LineBreak() {
  Write(13);
  Write(10);
}

void Console::SetAttribute(std::uint8_t attr) {
  attribute_ = attr;
  if (backend_)
    backend_->AttributeChanged(attr);
}

void Console::SetTextColour(int colour) {
  SetAttribute(static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x0F)));
}

void Console::SetBackground(int colour) {
  SetAttribute(static_cast<std::uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4)));
}

void Console::MoveTo(int column, int row) {
  if (column < 1 || column > columns_ || row < 1 || row > rows_)
    return;
  column_ = column;
  row_ = row;
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

void Console::ClearScreen() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute_});
  column_ = 1;
  row_ = 1;
  if (backend_) {
    backend_->ScreenCleared(attribute_);
    backend_->CursorMoved(column_, row_);
  }
}

void Console::ClearToEndOfRow() {
  const auto from = cells_.begin() + static_cast<std::ptrdiff_t>(Index(column_, row_));
  std::fill(from, from + (columns_ - column_ + 1), Cell{' ', attribute_});
  if (backend_)
    backend_->RowCleared(column_, row_, attribute_);
}

void Console::Flush() {
  if (backend_)
    backend_->Flush();
}

OutputState Console::FlushScreen() {
  if (!backend_)
    return OutputState::kWritten;
  backend_->FlushScreen(*this);
  return backend_->Output();
}

OutputState Console::Output() const {
  return backend_ ? backend_->Output() : OutputState::kWritten;
}

void Console::Finish() {
  if (backend_)
    backend_->Finish(*this);
}

Cell Console::At(int column, int row) const {
  if (column < 1 || column > columns_ || row < 1 || row > rows_)
    return Cell{};
  return cells_[Index(column, row)];
}

std::span<const Cell> Console::RowCells(int row) const {
  if (row < 1 || row > rows_)
    return {};
  return std::span<const Cell>(cells_).subspan(Index(1, row), static_cast<std::size_t>(columns_));
}

int Console::LastNonBlankRow() const {
  for (int row = rows_; row >= 1; --row) {
    if (!WithoutTrailingBlanks(RowCells(row)).empty())
      return row;
  }
  return 0;
}

}  // namespace mottario::platform
