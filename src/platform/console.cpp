/*
 * Writes text into a grid of cells and passes the changes on to an optional back end, after the
 * model itself has changed. Strings are cut at control bytes: the runs between them go through
 * WriteGlyphs to PutCells, the control bytes through the single-byte Write, and both wrap or step
 * down by LineFeed, which scrolls on the last row. textEnds_ and textRows_ are upper bounds that
 * may be too high but never too low, so code that changes cells_ must keep them up, and RowText
 * and LastNonBlankRow do the exact trimming.
 */
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "platform/blanks.h"

namespace mottario::platform {

static_assert(kColumns <= std::numeric_limits<std::uint8_t>::max(), "a row's text end is a byte");

void ConsoleBackend::CellsWritten(int column, int row, std::span<const Cell> cells) {
  for (const Cell& cell : cells)
    CellWritten(column++, row, cell);
}

void WriteNumber(Console& console, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its minus sign, so the conversion always
  // fits; no terminating zero is written, hence the length from result.ptr.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  console.Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

Console::Console(int rows, ConsoleBackend* backend) : Console(rows, kColumns, backend) {}

// The cell count uses the clamped rows_ and columns_, which must stay declared before cells_
// because members are initialised in declaration order.
Console::Console(int rows, int columns, ConsoleBackend* backend)
    : rows_(std::max(rows, 1)),
      columns_(std::clamp(columns, 1, kColumns)),
      backend_(backend),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_),
             Cell{' ', kStartAttribute}),
      textEnds_(static_cast<std::size_t>(rows_), 0) {}

// Turns 1-based positions into an offset without any range check: with 80 columns, column 3 of row
// 2 is 80 + 2 = 82. Callers check first or pass the cursor, which stays on the screen.
std::size_t Console::Index(int column, int row) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
         static_cast<std::size_t>(column - 1);
}

void Console::ScrollUp() {
  // The lost row's text is kept apart for the back end while the rows move up.
  std::array<Cell, kColumns> lost;
  // RowText is a view into cells_, which the shift below overwrites, so the text is copied out
  // first.
  const std::size_t lostSize = backend_ ? RowText(1).size() : 0;
  std::copy_n(cells_.begin(), lostSize, lost.begin());
  const auto width = static_cast<std::ptrdiff_t>(columns_);
  std::copy(cells_.begin() + width, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width, cells_.end(), Cell{' ', attribute_});
  std::copy(textEnds_.begin() + 1, textEnds_.end(), textEnds_.begin());
  textEnds_.back() = 0;
  textRows_ = std::max(textRows_ - 1, 0);
  if (backend_)
    backend_->ScrolledUp(std::span<const Cell>(lost).first(lostSize), attribute_);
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
  // A blank leaves the bounds alone, even when it replaces a row's last letter; RowText trims the
  // excess later.
  if (!IsBlank(c)) {
    std::uint8_t& end = textEnds_[static_cast<std::size_t>(row_ - 1)];
    end = std::max(end, static_cast<std::uint8_t>(column_));
    textRows_ = std::max(textRows_, row_);
  }
  if (backend_)
    backend_->CellWritten(column_, row_, cell);
  // The wrap happens at once, so filling the last cell of the bottom row scrolls the screen. The
  // back end has the cell before it hears of the scroll.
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
  // The runs between control bytes go in as glyphs, a row at a time.
  while (!bytes.empty()) {
    // These are the bytes the single-byte Write treats specially; the two sets must agree.
    const std::size_t control = bytes.find_first_of("\a\n\r");
    WriteGlyphs(bytes.substr(0, control));
    if (control == std::string_view::npos)
      return;
    Write(static_cast<std::uint8_t>(bytes[control]));
    bytes.remove_prefix(control + 1);
  }
}

void Console::WriteGlyph(std::uint8_t c) {
  PutCell(c);
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

// At column 78 of 80, five bytes leave room for three: those are written, the cursor wraps and 3
// is returned. Non-empty input always advances by at least one byte, so the loop in WriteGlyphs
// ends.
std::size_t Console::PutCells(std::string_view bytes) {
  const int left = columns_ - column_ + 1;  // cells from the cursor to the row's end
  const auto room = static_cast<std::size_t>(left);
  const std::size_t count = std::min(room, bytes.size());
  const std::span<Cell> cells = std::span<Cell>(cells_).subspan(Index(column_, row_), count);
  const std::uint8_t attr = attribute_;
  for (std::size_t i = 0; i < count; ++i)
    cells[i] = Cell{static_cast<std::uint8_t>(bytes[i]), attr};
  std::size_t text = count;  // cells up to the last non-blank one
  while (text > 0 && IsBlank(static_cast<std::uint8_t>(bytes[text - 1])))
    --text;
  if (text > 0) {
    std::uint8_t& end = textEnds_[static_cast<std::size_t>(row_ - 1)];
    // "ab " written from column 10 has text = 2, so the row's end becomes at least 11.
    end = std::max(end, static_cast<std::uint8_t>(column_ - 1 + static_cast<int>(text)));
    textRows_ = std::max(textRows_, row_);
  }
  // Must come before the wrap, since a scroll would move other cells under this span.
  if (backend_)
    backend_->CellsWritten(column_, row_, cells);
  if (count == room) {
    column_ = 1;
    LineFeed();
  } else {
    column_ += static_cast<int>(count);
  }
  return count;
}

void Console::WriteGlyphs(std::string_view bytes) {
  if (bytes.empty())
    return;
  while (!bytes.empty())
    bytes.remove_prefix(PutCells(bytes));
  if (backend_)
    backend_->CursorMoved(column_, row_);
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
  // The mask 0x70 drops bit 7: attribute 0x9F with colour 4 gives 0x14.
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
  std::fill(textEnds_.begin(), textEnds_.end(), std::uint8_t{0});
  textRows_ = 0;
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
  std::uint8_t& end = textEnds_[static_cast<std::size_t>(row_ - 1)];
  // Clearing from column 5 lowers an end of 20 to 4 but keeps an end of 3. textRows_ may stay too
  // high.
  end = std::min(end, static_cast<std::uint8_t>(column_ - 1));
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

std::span<const Cell> Console::RowText(int row) const {
  if (row < 1 || row > rows_)
    return {};
  return WithoutTrailingBlanks(std::span<const Cell>(cells_).subspan(
      Index(1, row), textEnds_[static_cast<std::size_t>(row - 1)]));
}

// Starts at the upper bound textRows_ and skips rows that have since become blank.
int Console::LastNonBlankRow() const {
  for (int row = textRows_; row >= 1; --row) {
    if (!RowText(row).empty())
      return row;
  }
  return 0;
}

}  // namespace mottario::platform
