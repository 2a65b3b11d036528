#include "platform/console.h"

#include <algorithm>
#include <charconv>

namespace mottario::platform {
namespace {

bool IsBlank(std::uint8_t c) {
  return c == ' ' || c == 0;
}

}  // namespace

void WriteNumber(Console& console, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  console.Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

Console::Console(int rows, ConsoleBackend* backend, bool rowKnown)
    : rows_(std::max(rows, 1)),
      backend_(backend),
      rowKnown_(rowKnown),
      cells_(static_cast<std::size_t>(rows_) * kColumns, Cell{' ', kStartAttribute}) {}

void Console::EnsureRow() {
  if (rowKnown_)
    return;
  rowKnown_ = true;
  std::optional<int> asked = backend_ ? backend_->QueryCursorRow() : std::nullopt;
  row_ = (asked && *asked >= 1 && *asked <= rows_) ? *asked : rows_;
}

int Console::Row() {
  EnsureRow();
  return row_;
}

void Console::ScrollUp() {
  std::vector<Cell> lost(cells_.begin(), cells_.begin() + kColumns);
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attribute_});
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

void Console::Write(std::uint8_t c) {
  switch (c) {
    case 7:
      if (backend_)
        backend_->Bell();
      return;
    case 10:
      EnsureRow();
      LineFeed();
      break;
    case 13:
      EnsureRow();
      column_ = 1;
      break;
    default: {
      EnsureRow();
      const Cell cell{c, attribute_};
      cells_[static_cast<std::size_t>(row_ - 1) * kColumns + (column_ - 1)] = cell;
      if (backend_)
        backend_->CellWritten(column_, row_, cell);
      if (column_ == kColumns) {
        column_ = 1;
        LineFeed();
      } else {
        ++column_;
      }
      break;
    }
  }
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

void Console::Write(std::string_view bytes) {
  for (char b : bytes)
    Write(static_cast<std::uint8_t>(b));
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
  if (column < 1 || column > kColumns || row < 1 || row > rows_)
    return;
  rowKnown_ = true;
  column_ = column;
  row_ = row;
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

void Console::ClearScreen() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute_});
  rowKnown_ = true;
  column_ = 1;
  row_ = 1;
  if (backend_) {
    backend_->ScreenCleared(attribute_);
    backend_->CursorMoved(column_, row_);
  }
}

void Console::ClearToEndOfRow() {
  EnsureRow();
  auto rowStart = cells_.begin() + static_cast<std::ptrdiff_t>(row_ - 1) * kColumns;
  std::fill(rowStart + (column_ - 1), rowStart + kColumns, Cell{' ', attribute_});
  if (backend_)
    backend_->RowCleared(column_, row_, attribute_);
}

void Console::Flush() {
  if (backend_)
    backend_->Flush();
}

void Console::Finish() {
  if (backend_)
    backend_->Finish(*this);
}

Cell Console::At(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > rows_)
    return Cell{};
  return cells_[static_cast<std::size_t>(row - 1) * kColumns + (column - 1)];
}

std::span<const Cell> Console::RowCells(int row) const {
  if (row < 1 || row > rows_)
    return {};
  return std::span<const Cell>(cells_).subspan(static_cast<std::size_t>(row - 1) * kColumns,
                                               kColumns);
}

std::string Console::RowText(int row) const {
  std::span<const Cell> cells = RowCells(row);
  std::size_t end = cells.size();
  while (end > 0 && IsBlank(cells[end - 1].ch))
    --end;
  std::string text;
  for (std::size_t i = 0; i < end; ++i)
    text += static_cast<char>(cells[i].ch);
  return text;
}

int Console::LastNonBlankRow() const {
  for (int row = rows_; row >= 1; --row) {
    for (const Cell& cell : RowCells(row)) {
      if (!IsBlank(cell.ch))
        return row;
    }
  }
  return 0;
}

}  // namespace mottario::platform
