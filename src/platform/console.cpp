/*
 * Keeps a text screen as a grid of cells and tells an optional back end what changed. Code page
 * 437 bytes and UTF-8 text are turned into cells, then pass through MakeRoom, which carries out a
 * wrap that is due, and StoreRun, which writes them into the cursor's row and moves the cursor.
 * Cell memory starts out raw, so ReadyRow has to run before a row's cells are touched. Beside the
 * cells, each row keeps a bound on its text's end and the column where it ran on into the next
 * row; both must scroll and clear together with the cells.
 */
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "platform/unicode.h"

namespace mottario::platform {

// Row ends and wrap columns are both stored as bytes, one per row, so a wider row would cut them
// short without notice.
static_assert(kColumns <= std::numeric_limits<std::uint8_t>::max(), "a row's text end is a byte");
static_assert(sizeof(Cell) <= 16, "cells stay small: a screen is thousands of them");

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

// A row that has not been written: blank, in the start attribute.
constexpr std::array<Cell, kColumns> kBlankRow{};

// A character that acts on a terminal rather than showing: C0, DEL and C1.
constexpr bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// The cell of the cluster at text[pos], in attr; where the cluster ends.
std::size_t ClusterCell(std::string_view text, std::size_t pos, std::uint16_t attr, Cell& cell) {
  cell = Cell{};
  cell.attr = attr;
  const Utf8Char first = DecodeUtf8At(text, pos);
  // A control that is valid UTF-8 gives its code point: the bytes C2 85 decode to 0x85, show as
  // that one glyph and are skipped together. A malformed byte gives its own value instead.
  if (!first.valid || IsControl(first.codePoint)) {
    // Shown as the glyph of its value, never acting; a control is a cluster of its own.
    const auto value = first.valid ? first.codePoint : static_cast<unsigned char>(text[pos]);
    cell.ch = Cp437CodePoint(static_cast<std::uint8_t>(value));
    return pos + first.length;
  }
  const std::size_t end = GraphemeEnd(text, pos);
  cell.ch = first.codePoint;
  cell.width = static_cast<std::uint8_t>(ClusterWidth(text.substr(pos, end - pos)));
  // The characters after the first, as many whole ones as the room holds; a joiner left last
  // would join nothing.
  std::size_t kept = 0;
  std::size_t lastStart = 0;
  char32_t last = 0;
  std::size_t at = pos + first.length;
  while (at < end) {
    const Utf8Char next = DecodeUtf8At(text, at);
    // Stops at the first character that does not fit, even if a later one would, so the marks stay
    // an unbroken beginning of the cluster.
    if (kept + next.length > Cell::kMarkRoom)
      break;
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), next.length,
                cell.marks.begin() + static_cast<std::ptrdiff_t>(kept));
    lastStart = kept;
    last = next.codePoint;
    kept += next.length;
    at += next.length;
  }
  // Only a cluster that was cut short loses its joiner; at == end means that everything fitted and
  // is kept as it came.
  if (at < end && last == kZeroWidthJoiner)
    kept = lastStart;
  // A joiner dropped just above still has its bytes in the room beyond kept; this clears them.
  std::fill(cell.marks.begin() + static_cast<std::ptrdiff_t>(kept), cell.marks.end(), '\0');
  cell.markSize = static_cast<std::uint8_t>(kept);
  return end;
}

}  // namespace

std::span<const Cell> WithoutTrailingBlanks(std::span<const Cell> row) {
  std::size_t end = row.size();
  while (end > 0 && IsBlank(row[end - 1]))
    --end;
  return row.first(end);
}

// The right half of a wide cluster is a cell of width 0 and adds nothing, so the cluster comes out
// once, from its left half.
void AppendCellText(std::string& out, const Cell& cell) {
  if (cell.width == 0)
    return;
  AppendUtf8(out, cell.ch);
  out += cell.Marks();
}

// Decides by the character set alone, and a locale that names none counts as UTF-8.
// "de_DE.ISO-8859-1@euro" is cut to "ISO-8859-1", becomes "iso88591" and gives ASCII;
// "en_US.UTF-8" becomes "utf8".
OutputForm OutputFormOfLocale(std::string_view locale) {
  // "language_TERRITORY.charset@modifier": the character set lies between "." and "@".
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos)
    return OutputForm::kUtf8;
  std::string_view charset = locale.substr(dot + 1);
  charset = charset.substr(0, charset.find('@'));
  if (charset.empty())
    return OutputForm::kUtf8;
  std::string name;  // lower case without "-" and "_", of a bounded length
  for (const char c : charset.substr(0, 16)) {
    if (c != '-' && c != '_')
      name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return name == "utf8" ? OutputForm::kUtf8 : OutputForm::kAscii;
}

void AppendCellOutput(std::string& out, const Cell& cell, OutputForm form) {
  if (form == OutputForm::kUtf8) {
    AppendCellText(out, cell);
    return;
  }
  if (cell.width == 0)
    return;
  AppendAsciiForm(out, cell.ch);
  const std::string_view marks = cell.Marks();
  for (std::size_t at = 0; at < marks.size();) {
    const Utf8Char mark = DecodeUtf8At(marks, at);
    AppendAsciiForm(out, mark.codePoint);
    at += mark.length;
  }
}

std::string CellsText(std::span<const Cell> cells) {
  std::string text;
  for (const Cell& cell : cells)
    AppendCellText(text, cell);
  return text;
}

void ConsoleBackend::CellsWritten(int column, int row, std::span<const Cell> cells) {
  for (const Cell& cell : cells)
    CellWritten(column++, row, cell);
}

void WriteNumber(Console& console, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and its error code needs no look.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  console.Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

Console::Console(int rows, ConsoleBackend* backend) : Console(rows, kColumns, backend) {}

// Sizes out of range are brought into it rather than refused. The cells are allocated but not
// constructed; the zeros in rowsReady_ say so, row by row. The sizes of the arrays come from rows_
// and columns_, which therefore have to be initialised before them.
Console::Console(int rows, int columns, ConsoleBackend* backend)
    : rows_(std::max(rows, 1)),
      columns_(std::clamp(columns, 1, kColumns)),
      backend_(backend),
      cells_(std::allocator<Cell>().allocate(static_cast<std::size_t>(rows_) *
                                             static_cast<std::size_t>(columns_)),
             CellRoom{static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_)}),
      rowsReady_(static_cast<std::size_t>(rows_), 0),
      textEnds_(static_cast<std::size_t>(rows_), 0),
      continuedAt_(static_cast<std::size_t>(rows_), 0) {}

void Console::CellRoom::operator()(Cell* cells) const {
  // Cells are trivially destructible: the room alone goes back.
  std::allocator<Cell>().deallocate(cells, count);
}

void Console::ReadyRow(int row) {
  std::uint8_t& ready = rowsReady_[static_cast<std::size_t>(row - 1)];
  if (ready != 0)
    return;
  // Constructs the cells in raw memory, where a plain assignment would act on objects that do not
  // exist yet. The flag keeps a later call from wiping the row.
  std::uninitialized_fill_n(cells_.get() + Index(1, row), static_cast<std::size_t>(columns_),
                            Cell{});
  ready = 1;
}

void Console::ReadyAllRows() {
  for (int row = 1; row <= rows_; ++row)
    ReadyRow(row);
}

std::size_t Console::Index(int column, int row) const {
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
         static_cast<std::size_t>(column - 1);
}

void Console::ScrollUp() {
  // The lost row's text is kept apart for the back end while the rows move up.
  std::array<Cell, kColumns> lost;
  // This span looks into the cells that are about to be overwritten, so its contents are copied
  // out first; afterwards only its length is still used.
  const std::span<const Cell> lostLine = backend_ ? RowLine(1) : std::span<const Cell>();
  std::copy(lostLine.begin(), lostLine.end(), lost.begin());
  const bool continues = continuedAt_.front() != 0;
  // The move below reads every row, including ones never written. As all rows are ready from here
  // on, rowsReady_ need not be shifted with them.
  ReadyAllRows();
  const std::span<Cell> cells = AllCells();
  const auto width = static_cast<std::ptrdiff_t>(columns_);
  std::copy(cells.begin() + width, cells.end(), cells.begin());
  std::fill(cells.end() - width, cells.end(), Cell{U' ', attribute_});
  std::copy(textEnds_.begin() + 1, textEnds_.end(), textEnds_.begin());
  textEnds_.back() = 0;
  std::copy(continuedAt_.begin() + 1, continuedAt_.end(), continuedAt_.begin());
  continuedAt_.back() = 0;
  textRows_ = std::max(textRows_ - 1, 0);
  if (backend_)
    backend_->ScrolledUp(std::span<const Cell>(lost).first(lostLine.size()), continues, attribute_);
}

void Console::LineFeed() {
  if (row_ < rows_) {
    ++row_;
  } else {
    ScrollUp();
  }
}

// Carries out a wrap before the next cluster of this width is stored. With 80 columns, a wide
// cluster due at column 80 leaves a blank there and records 79 as the row's length; a row filled
// to its edge records 80. The record is made before LineFeed, since a scroll moves it up along
// with its row.
void Console::MakeRoom(int width) {
  if (!wrapPending_ && width == 2 && column_ == columns_ && columns_ > 1) {
    // The wide cluster goes on in the next row; the column it leaves is blank, as on a terminal.
    PutCell(Cell{U' ', attribute_});
    continuedAt_[static_cast<std::size_t>(row_ - 1)] = static_cast<std::uint8_t>(columns_ - 1);
  } else if (wrapPending_) {
    continuedAt_[static_cast<std::size_t>(row_ - 1)] = static_cast<std::uint8_t>(columns_);
  } else {
    return;
  }
  wrapPending_ = false;
  column_ = 1;
  LineFeed();
}

void Console::BlankHalf(int column, int row) {
  Cell& half = cells_[Index(column, row)];
  half = Cell{U' ', half.attr};
  if (backend_)
    backend_->CellWritten(column, row, half);
}

// Callers run MakeRoom first and pass no more cells than the cursor's row has left; nothing here
// splits a run. The cursor is moved, but the back end hears of its new place from the public
// methods, once per call.
void Console::StoreRun(std::span<const Cell> run) {
  ReadyRow(row_);
  const std::span<Cell> cells = AllCells();
  const int count = static_cast<int>(run.size());
  const std::size_t at = Index(column_, row_);
  // Half of a wide cluster cannot stay: the other half of one overwritten here is blanked.
  if (cells[at].width == 0 && column_ > 1)
    BlankHalf(column_ - 1, row_);
  // A zero-width cell right after the run is the right half of a cluster whose left half the run
  // covers. The column test comes first so that the look never leaves the row. Both halves must be
  // checked before the copy, which replaces the evidence.
  if (column_ + count <= columns_ && cells[at + run.size()].width == 0)
    BlankHalf(column_ + count, row_);
  std::copy(run.begin(), run.end(), cells.begin() + static_cast<std::ptrdiff_t>(at));
  const std::size_t text = WithoutTrailingBlanks(run).size();  // up to the last non-blank cell
  if (text > 0) {
    std::uint8_t& end = textEnds_[static_cast<std::size_t>(row_ - 1)];
    // The end only grows here: a run at column 5 whose second cell is its last non-blank one gives
    // 4 + 2 = 6. Blanks written over old text leave it too high, so readers must treat it as an
    // upper bound.
    end = std::max(end, static_cast<std::uint8_t>(column_ - 1 + static_cast<int>(text)));
    textRows_ = std::max(textRows_, row_);
  }
  if (backend_)
    backend_->CellsWritten(column_, row_, std::span<const Cell>(cells).subspan(at, run.size()));
  // A run that reaches the edge leaves the cursor on the last column and puts the wrap off until
  // more text comes. From column 78 of 80, three cells give 81 > 80. So a full last row does not
  // scroll the screen by itself.
  if (column_ + count > columns_) {
    column_ = columns_;
    wrapPending_ = true;
  } else {
    column_ += count;
  }
}

Cell Console::GlyphCell(std::uint8_t c) const {
  return Cell{Cp437CodePoint(c), attribute_};
}

void Console::PutCell(const Cell& cell) {
  StoreRun(std::span<const Cell>(&cell, 1));
}

void Console::Write(std::uint8_t c) {
  switch (c) {
    case 7:
      if (backend_)
        backend_->Bell();
      return;
    case 10:
      // Dropping the pending wrap makes a line feed after a full row go down one row, not two. The
      // column is kept, and the row is not marked as continued.
      wrapPending_ = false;
      LineFeed();
      break;
    case 13:
      wrapPending_ = false;
      column_ = 1;
      break;
    default:
      MakeRoom(1);
      PutCell(GlyphCell(c));
      break;
  }
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

void Console::Write(std::string_view bytes) {
  // The runs between control bytes go in as glyphs, a row at a time.
  while (!bytes.empty()) {
    // These are the same three bytes that Write acts on one by one; the two sets have to stay
    // equal, or a control would be drawn as a glyph here.
    const std::size_t control = bytes.find_first_of("\a\n\r");
    WriteGlyphs(bytes.substr(0, control));
    if (control == std::string_view::npos)
      return;
    Write(static_cast<std::uint8_t>(bytes[control]));
    bytes.remove_prefix(control + 1);
  }
}

// Unlike Write, this draws the bytes 7, 10 and 13 as glyphs too.
void Console::WriteGlyph(std::uint8_t c) {
  MakeRoom(1);
  PutCell(GlyphCell(c));
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

// Stores as much as the cursor's row holds and returns how much that was. MakeRoom leaves at least
// one free column, so bytes that are not empty always shrink and the loop in WriteGlyphs ends.
std::size_t Console::PutCells(std::string_view bytes) {
  MakeRoom(1);
  std::array<Cell, kColumns> run;
  const std::size_t count = std::min(static_cast<std::size_t>(ColumnsLeft()), bytes.size());
  for (std::size_t i = 0; i < count; ++i)
    run[i] = GlyphCell(static_cast<std::uint8_t>(bytes[i]));
  StoreRun(std::span<const Cell>(run).first(count));
  return count;
}

void Console::WriteGlyphs(std::string_view bytes) {
  // Two control bytes in a row make Write pass an empty piece; it returns without a needless
  // cursor report.
  if (bytes.empty())
    return;
  while (!bytes.empty())
    bytes.remove_prefix(PutCells(bytes));
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

// Control characters become glyphs here, a line feed included, so the cursor moves only by text
// and wraps. One cluster is always decoded ahead: when it does not fit, it waits in cell for the
// next round. If a wide one finds just column 80 free, the run ends at 79 and MakeRoom then blanks
// 80 and wraps.
void Console::WriteText(std::string_view utf8) {
  if (utf8.empty())
    return;
  std::array<Cell, kColumns> run;
  Cell cell;
  std::size_t end = ClusterCell(utf8, 0, attribute_, cell);
  for (;;) {
    // A cluster wider than the whole row is drawn in the columns there are.
    cell.width = static_cast<std::uint8_t>(std::min<int>(cell.width, columns_));
    MakeRoom(cell.width);
    // One run: the clusters that fit in the rest of the cursor's row.
    const auto left = static_cast<std::size_t>(ColumnsLeft());
    std::size_t count = 0;
    bool more = true;
    while (count + cell.width <= left) {
      run[count++] = cell;
      // The second column of a wide cluster gets a zero-width cell, the mark by which overwriting
      // and clearing recognise a half.
      if (cell.width == 2)
        run[count++] = Cell{0, attribute_, 0};
      if (end >= utf8.size()) {
        more = false;
        break;
      }
      end = ClusterCell(utf8, end, attribute_, cell);
      cell.width = static_cast<std::uint8_t>(std::min<int>(cell.width, columns_));
    }
    StoreRun(std::span<const Cell>(run).first(count));
    if (!more)
      break;
  }
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

void Console::LineBreak() {
  Write(13);
  Write(10);
}

void Console::SetAttribute(std::uint16_t attr) {
  attribute_ = attr;
  if (backend_)
    backend_->AttributeChanged(attr);
}

void Console::SetTextColour(int colour) {
  // Clears the low four bits, bit 7 and the default flag, and leaves the background alone: 0x1E
  // with colour 4 becomes 0x14. The terminal's own colour sets the flag and keeps 7 in the low
  // bits.
  constexpr int kReplaced = 0x0F | 0x80 | kDefaultForeground;
  const int chosen = colour == kTerminalColour ? kDefaultForeground | 7 : colour & 0x0F;
  SetAttribute(static_cast<std::uint16_t>((attribute_ & ~kReplaced) | chosen));
}

void Console::SetBackground(int colour) {
  constexpr int kReplaced = 0x70 | kDefaultBackground;
  // Only three bits are kept, so colours 1 and 9 both give 0x10.
  const int chosen = colour == kTerminalColour ? kDefaultBackground : (colour & 0x07) << 4;
  SetAttribute(static_cast<std::uint16_t>((attribute_ & ~kReplaced) | chosen));
}

void Console::MoveTo(int column, int row) {
  // A place off the screen is ignored altogether: the cursor stays and a pending wrap stays
  // pending.
  if (column < 1 || column > columns_ || row < 1 || row > rows_)
    return;
  column_ = column;
  row_ = row;
  wrapPending_ = false;
  if (backend_)
    backend_->CursorMoved(column_, row_);
}

void Console::ClearScreen() {
  // The fill assigns to cells, so the rows never written must be constructed first.
  ReadyAllRows();
  std::fill(AllCells().begin(), AllCells().end(), Cell{U' ', attribute_});
  std::fill(textEnds_.begin(), textEnds_.end(), std::uint8_t{0});
  std::fill(continuedAt_.begin(), continuedAt_.end(), std::uint8_t{0});
  textRows_ = 0;
  column_ = 1;
  row_ = 1;
  wrapPending_ = false;
  if (backend_) {
    backend_->ScreenCleared(attribute_);
    backend_->CursorMoved(column_, row_);
  }
}

void Console::ClearToEndOfRow() {
  // With a wrap pending the row's end is behind the cursor.
  if (wrapPending_)
    return;
  ReadyRow(row_);
  const std::span<Cell> cells = AllCells();
  const std::size_t at = Index(column_, row_);
  // With the cursor on the right half of a wide cluster, the left half lies outside the cleared
  // part and is blanked on its own.
  if (cells[at].width == 0 && column_ > 1)
    BlankHalf(column_ - 1, row_);
  const auto from = cells.begin() + static_cast<std::ptrdiff_t>(at);
  std::fill(from, from + (columns_ - column_ + 1), Cell{U' ', attribute_});
  const auto index = static_cast<std::size_t>(row_ - 1);
  // Text can now reach at most the column before the cursor, 4 for a cursor at column 5; a shorter
  // row keeps its end.
  textEnds_[index] = std::min(textEnds_[index], static_cast<std::uint8_t>(column_ - 1));
  continuedAt_[index] = 0;
  if (backend_)
    backend_->RowCleared(column_, row_, attribute_);
}

void Console::Flush() {
  if (backend_)
    backend_->Flush();
}

void Console::ChooseOutputForm(OutputForm form) {
  if (backend_)
    backend_->FormChosen(form);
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
  return rowsReady_[static_cast<std::size_t>(row - 1)] != 0 ? cells_[Index(column, row)] : Cell{};
}

// The span looks into the console's own cells, so later writes show through it. A row never
// written is answered from the shared blank row, without being constructed.
std::span<const Cell> Console::RowCells(int row) const {
  if (row < 1 || row > rows_)
    return {};
  const auto width = static_cast<std::size_t>(columns_);
  if (rowsReady_[static_cast<std::size_t>(row - 1)] == 0)
    return std::span<const Cell>(kBlankRow).first(width);
  return {cells_.get() + Index(1, row), width};
}

std::span<const Cell> Console::RowText(int row) const {
  if (row < 1 || row > rows_)
    return {};
  // The stored end may lie beyond the last non-blank cell, so blanks are trimmed once more.
  return WithoutTrailingBlanks(RowCells(row).first(textEnds_[static_cast<std::size_t>(row - 1)]));
}

bool Console::RowContinues(int row) const {
  return row >= 1 && row <= rows_ && continuedAt_[static_cast<std::size_t>(row - 1)] != 0;
}

std::span<const Cell> Console::RowLine(int row) const {
  if (!RowContinues(row))
    return RowText(row);
  // A row that ran on keeps its trailing blanks up to the wrap, since they stand between words of
  // one line; the column left empty by a wide cluster is not included.
  return RowCells(row).first(continuedAt_[static_cast<std::size_t>(row - 1)]);
}

int Console::LastNonBlankRow() const {
  // textRows_ is only an upper bound too, as rows can be blanked after they were counted; the
  // search goes up from there.
  for (int row = textRows_; row >= 1; --row) {
    if (!RowText(row).empty())
      return row;
  }
  return 0;
}

}  // namespace mottario::platform
