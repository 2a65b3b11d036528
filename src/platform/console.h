// The text console: a screen model of 80 columns (fewer on a narrower terminal) with a cursor
// and a text attribute, mirrored by a back end (a terminal, a plain-text stream, or nothing for
// tests).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace mottario::platform {

// Bits of an attribute: bits 0 to 7 are the DOS attribute byte (bits 0 to 3 the colour, 4 to 6
// the background, 7 blink); the bits above it are the terminal's own styles.
inline constexpr std::uint16_t kBold = 0x100;
inline constexpr std::uint16_t kUnderline = 0x200;
// The terminal's own foreground and background colours in place of those of bits 0 to 6.
inline constexpr std::uint16_t kDefaultForeground = 0x400;
inline constexpr std::uint16_t kDefaultBackground = 0x800;

// The screen's width; a narrower terminal gives the model its own width.
inline constexpr int kColumns = 80;
inline constexpr std::uint16_t kStartAttribute = 7;
// The terminal's own colours, which read on its theme, light or dark (colour 7 on 0 where there
// are no others): the attribute of a run's text before any colour is chosen.
inline constexpr std::uint16_t kTerminalColours = 7 | kDefaultForeground | kDefaultBackground;
// A colour number that stands for the terminal's own foreground or background.
inline constexpr int kTerminalColour = -1;

// One column of the screen: a cluster of characters that takes one place there (a character
// with the combining marks and joiners that belong to it), its width and its attribute. A
// cluster of two columns fills its first cell; the second is a continuation cell (width 0,
// character 0) in the same attribute.
struct Cell {
  // Bytes of the characters that follow the first in its cluster; a cluster longer than
  // that keeps as many of them as fit, whole.
  static constexpr std::size_t kMarkRoom = 8;

  char32_t ch = U' ';  // the cluster's first character
  std::uint16_t attr = kStartAttribute;
  std::uint8_t width = 1;               // columns: 1 or 2, 0 in a continuation cell
  std::uint8_t markSize = 0;            // bytes of marks in use
  std::array<char, kMarkRoom> marks{};  // UTF-8 of the cluster's characters after the first

  std::string_view Marks() const { return {marks.data(), markSize}; }
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A cell the screen shows as nothing: a blank without marks.
constexpr bool IsBlank(const Cell& cell) {
  return cell.ch == U' ' && cell.markSize == 0;
}

// The cells of a row up to its last one that is not blank.
std::span<const Cell> WithoutTrailingBlanks(std::span<const Cell> row);

// The UTF-8 text of a cell's cluster appended to out; nothing for a continuation cell.
void AppendCellText(std::string& out, const Cell& cell);
// The UTF-8 text of cells, cluster by cluster.
std::string CellsText(std::span<const Cell> cells);

// The form in which an output takes characters: UTF-8, or ASCII where the locale names another
// character set (each character as its ASCII form, see AppendAsciiForm).
enum class OutputForm { kUtf8, kAscii };

// The output form for a locale, the value of the first of LC_ALL, LC_CTYPE and LANG that is
// set: ASCII where it names a character set other than UTF-8 ("it_IT.ISO-8859-1"), UTF-8 for
// a UTF-8 one ("it_IT.UTF-8", "C.utf8"), for one that names none ("C", "it_IT") and for none.
OutputForm OutputFormOfLocale(std::string_view locale);

// A cell's cluster in the form, appended to out; nothing for a continuation cell.
void AppendCellOutput(std::string& out, const Cell& cell, OutputForm form);

class Console;

// Whether everything written so far reached the output.
enum class OutputState {
  kWritten,
  // The reader of a pipe quit before the end (EPIPE): nothing more goes out, and nothing is
  // wrong with the output (`mottario | head -1`).
  kReaderQuit,
  // The output failed: a full disk, an error of the device, a closed output.
  kFailed,
};

// What a back end is told of each change of the model. Every hook has an empty default, so
// the model alone is a recording console whose cells tests inspect.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  virtual void CellWritten(int /*column*/, int /*row*/, Cell /*cell*/) {}
  // Cells written side by side in one row from column on, all in one attribute: by default
  // each by CellWritten, in order.
  virtual void CellsWritten(int column, int row, std::span<const Cell> cells);
  virtual void CursorMoved(int /*column*/, int /*row*/) {}
  virtual void Bell() {}
  // The screen moved up one row; lostText is the row that left the top, up to its last
  // non-blank cell; or, where the text reached the row's end and went on in the next row (the
  // row continues), its cells up to where its text ends.
  virtual void ScrolledUp(std::span<const Cell> /*lostText*/, bool /*continues*/,
                          std::uint16_t /*fillAttr*/) {}
  virtual void ScreenCleared(std::uint16_t /*attr*/) {}
  virtual void RowCleared(int /*fromColumn*/, int /*row*/, std::uint16_t /*attr*/) {}
  virtual void AttributeChanged(std::uint16_t /*attr*/) {}
  // The characters from now on in this form, whatever the locale named (the program asks for
  // UTF-8 with -u).
  virtual void FormChosen(OutputForm /*form*/) {}
  // Everything so far reaches the output (before a wait for a key, before a pause).
  virtual void Flush() {}
  // Everything the screen shows so far reaches the output: where rows are written only as they
  // leave the screen, the rows shown so far are written now and are final.
  virtual void FlushScreen(const Console& /*screen*/) { Flush(); }
  // Whether everything written out so far reached the output.
  virtual OutputState Output() const { return OutputState::kWritten; }
  // The program ends: the last output and the restoring of the terminal.
  virtual void Finish(const Console& /*screen*/) {}
};

// The cursor stands on a column of a row. Writing the row's last column leaves it there with a
// wrap pending, as on a terminal: the next character goes to column 1 of the next row (the row
// continues there), while a carriage return, a line feed or a move ends the row as it is.
class Console {
 public:
  // The cursor starts at column 1 of row 1.
  explicit Console(int rows, ConsoleBackend* backend = nullptr);
  // columns: from 1 to kColumns.
  Console(int rows, int columns, ConsoleBackend* backend);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // One code page 437 character by the console rules: 7 bell, 10 down a row, 13 to column 1,
  // every other byte its glyph written in the current attribute, the cursor advancing.
  void Write(std::uint8_t c);
  // Each byte by Write.
  void Write(std::string_view bytes);
  // One code page 437 character always as its glyph: 7, 10 and 13 too, written and advancing
  // as any other.
  void WriteGlyph(std::uint8_t c);
  // Each byte by WriteGlyph.
  void WriteGlyphs(std::string_view bytes);
  // UTF-8 text cluster by cluster in the current attribute, each advancing the cursor by its
  // columns; a cluster of two columns that does not fit in the row's last column goes to the
  // next row. A control character (C0, DEL, C1) and a byte in no valid sequence are shown as
  // the code page 437 glyph of their value: text from outside never moves the cursor or rings
  // the bell.
  void WriteText(std::string_view utf8);
  // Carriage return and line feed.
  void LineBreak();

  std::uint16_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint16_t attr);
  // Bits 0 to 3 set to the colour, blink and the terminal's own foreground cleared, the rest
  // kept; kTerminalColour: the terminal's own foreground (bits 0 to 3 at 7).
  void SetTextColour(int colour);
  // Bits 4 to 6 set to the colour and the terminal's own background cleared, the rest kept;
  // kTerminalColour: the terminal's own background (bits 4 to 6 at 0).
  void SetBackground(int colour);

  int Column() const { return column_; }
  int Row() const { return row_; }
  // Whether the cursor stands on the row's last column, written: the next character goes to
  // the next row.
  bool WrapPending() const { return wrapPending_; }
  // Columns the cursor's row still has for text from the cursor on: 0 with a wrap pending.
  int ColumnsLeft() const { return wrapPending_ ? 0 : columns_ - column_ + 1; }
  // A position outside the screen leaves the cursor where it is.
  void MoveTo(int column, int row);
  void ClearScreen();
  // From the cursor to the row's end; nothing with a wrap pending.
  void ClearToEndOfRow();

  // The characters the back end writes from now on in the form (ConsoleBackend::FormChosen).
  void ChooseOutputForm(OutputForm form);
  void Flush();
  // Everything shown so far reaches the output now (a plain back end writes the rows still on
  // the screen, which are then final); whether all of it got out.
  OutputState FlushScreen();
  // Whether everything written out so far reached the output.
  OutputState Output() const;
  void Finish();

  Cell At(int column, int row) const;
  // The last row holding a non-blank character, 0 for a blank screen.
  int LastNonBlankRow() const;
  std::span<const Cell> RowCells(int row) const;
  // The cells of a row up to its last non-blank one (none for a blank row).
  std::span<const Cell> RowText(int row) const;
  // Whether the row's text reached its end and went on in the next row.
  bool RowContinues(int row) const;
  // A row as a line of text: a row that continues up to where its text ends (its last column,
  // or the one before where a wide cluster went on to the next row), blanks and all; any
  // other row up to its last non-blank cell.
  std::span<const Cell> RowLine(int row) const;

 private:
  std::size_t Index(int column, int row) const;
  // Makes the row's cells blank where it has not been written yet.
  void ReadyRow(int row);
  void ReadyAllRows();
  std::span<Cell> AllCells() { return {cells_.get(), cells_.get_deleter().count}; }
  void LineFeed();
  void ScrollUp();
  // Makes room for a cluster of width columns at the cursor: a pending wrap goes to the next
  // row, and so does a wide cluster where one column is left (that column written blank).
  void MakeRoom(int width);
  // Cells that fit in the cursor's row written there, the cursor advancing past them.
  void StoreRun(std::span<const Cell> run);
  // A cell that was half of a wide cluster, of which the other half is overwritten, blanked.
  void BlankHalf(int column, int row);
  // A glyph cell of a code page 437 byte in the current attribute.
  Cell GlyphCell(std::uint8_t c) const;
  void PutCell(const Cell& cell);
  // Writes as many bytes as fit in the cursor's row as glyphs; how many it wrote.
  std::size_t PutCells(std::string_view bytes);

  int rows_;
  int columns_;
  ConsoleBackend* backend_;
  int column_ = 1;
  int row_ = 1;
  bool wrapPending_ = false;
  std::uint16_t attribute_ = kStartAttribute;
  // The cells, rows one after the other. A row is made blank only when it is first written
  // (rowsReady_), so that a run that writes a few rows touches the memory of those alone; a
  // row not yet made shows as blank in the start attribute.
  struct CellRoom {
    void operator()(Cell* cells) const;
    std::size_t count;
  };
  std::unique_ptr<Cell[], CellRoom> cells_;
  std::vector<std::uint8_t> rowsReady_;
  // Where each row's text may end, so that nothing looks at the blank cells after it: no
  // non-blank cell of a row lies beyond its column here (0: the row is blank).
  std::vector<std::uint8_t> textEnds_;
  // For each row that continues in the next one, the column where its text ends; 0 for a row
  // that ends where its text does.
  std::vector<std::uint8_t> continuedAt_;
  // No row below this one holds a non-blank cell (0: the screen is blank).
  int textRows_ = 0;
};

// A number in decimal digits, written by Console::Write.
void WriteNumber(Console& console, std::int64_t value);

}  // namespace mottario::platform
