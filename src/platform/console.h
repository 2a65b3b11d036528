// The text console: a screen model of 80 columns (fewer on a narrower terminal) with a cursor
// and a text attribute, mirrored by a back end (a terminal, a plain-text stream, or nothing for
// tests).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace mottario::platform {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The screen's width; a narrower terminal gives the model its own width.
inline constexpr int kColumns = 80;
inline constexpr std::uint8_t kStartAttribute = 7;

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
  // non-blank cell.
  virtual void ScrolledUp(std::span<const Cell> /*lostText*/, std::uint8_t /*fillAttr*/) {}
  virtual void ScreenCleared(std::uint8_t /*attr*/) {}
  virtual void RowCleared(int /*fromColumn*/, int /*row*/, std::uint8_t /*attr*/) {}
  virtual void AttributeChanged(std::uint8_t /*attr*/) {}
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

class Console {
 public:
  // The cursor starts at column 1 of row 1.
  explicit Console(int rows, ConsoleBackend* backend = nullptr);
  // columns: from 1 to kColumns.
  Console(int rows, int columns, ConsoleBackend* backend);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // One character by the console rules: 7 bell, 10 down a row, 13 to column 1, every other
  // byte a glyph written in the current attribute, the cursor advancing and wrapping.
  void Write(std::uint8_t c);
  // Each byte by Write.
  void Write(std::string_view bytes);
  // One character always as its glyph: 7, 10 and 13 too, written and advancing as any other.
  // For text from outside (a saying), which must never ring the bell or move the cursor.
  void WriteGlyph(std::uint8_t c);
  // Each byte by WriteGlyph.
  void WriteGlyphs(std::string_view bytes);
  // Carriage return and line feed.
  void LineBreak();

  std::uint8_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attr);
  // Bits 0 to 3, blink cleared, background kept.
  void SetTextColour(int colour);
  // Bits 4 to 6, the others kept.
  void SetBackground(int colour);

  int Column() const { return column_; }
  int Row() const { return row_; }
  // A position outside the screen leaves the cursor where it is.
  void MoveTo(int column, int row);
  void ClearScreen();
  void ClearToEndOfRow();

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

 private:
  std::size_t Index(int column, int row) const;
  void LineFeed();
  void ScrollUp();
  void PutCell(std::uint8_t c);
  // Writes as many bytes as fit in the cursor's row as glyphs; how many it wrote.
  std::size_t PutCells(std::string_view bytes);

  int rows_;
  int columns_;
  ConsoleBackend* backend_;
  int column_ = 1;
  int row_ = 1;
  std::uint8_t attribute_ = kStartAttribute;
  std::vector<Cell> cells_;
  // Where each row's text may end, so that nothing looks at the blank cells after it: no
  // non-blank cell of a row lies beyond its column here (0: the row is blank).
  std::vector<std::uint8_t> textEnds_;
  // No row below this one holds a non-blank cell (0: the screen is blank).
  int textRows_ = 0;
};

// A number in decimal digits, written by Console::Write.
void WriteNumber(Console& console, std::int64_t value);

}  // namespace mottario::platform
