#include "platform/console.h"

#include <algorithm>
#include <charconv>

#include "platform/blanks.h"

namespace mottario::platform {
namespace {

// Unicode code points of the code page 437 glyphs; 0x00 shows as a blank.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x20,   0x21,   0x22,   0x23,   0x24,   0x25,   0x26,   0x27,    // 20
    0x28,   0x29,   0x2A,   0x2B,   0x2C,   0x2D,   0x2E,   0x2F,    // 28
    0x30,   0x31,   0x32,   0x33,   0x34,   0x35,   0x36,   0x37,    // 30
    0x38,   0x39,   0x3A,   0x3B,   0x3C,   0x3D,   0x3E,   0x3F,    // 38
    0x40,   0x41,   0x42,   0x43,   0x44,   0x45,   0x46,   0x47,    // 40
    0x48,   0x49,   0x4A,   0x4B,   0x4C,   0x4D,   0x4E,   0x4F,    // 48
    0x50,   0x51,   0x52,   0x53,   0x54,   0x55,   0x56,   0x57,    // 50
    0x58,   0x59,   0x5A,   0x5B,   0x5C,   0x5D,   0x5E,   0x5F,    // 58
    0x60,   0x61,   0x62,   0x63,   0x64,   0x65,   0x66,   0x67,    // 60
    0x68,   0x69,   0x6A,   0x6B,   0x6C,   0x6D,   0x6E,   0x6F,    // 68
    0x70,   0x71,   0x72,   0x73,   0x74,   0x75,   0x76,   0x77,    // 70
    0x78,   0x79,   0x7A,   0x7B,   0x7C,   0x7D,   0x7E,   0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct GlyphTable {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> sizes{};
  GlyphTable() {
    for (std::size_t i = 0; i < 256; ++i) {
      const char32_t cp = kCp437[i];
      auto& out = bytes[i];
      if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        sizes[i] = 1;
      } else if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        sizes[i] = 2;
      } else {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        sizes[i] = 3;
      }
    }
  }
};

const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}

// The index in the cells of a position on the screen.
std::size_t CellIndex(int column, int row) {
  return static_cast<std::size_t>(row - 1) * std::size_t{kColumns} +
         static_cast<std::size_t>(column - 1);
}

}  // namespace

void WriteNumber(Console& console, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  console.Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

std::string_view Cp437Glyph(std::uint8_t c) {
  const GlyphTable& g = Glyphs();
  return {g.bytes[c].data(), g.sizes[c]};
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes)
    out += Cp437Glyph(static_cast<std::uint8_t>(b));
  return out;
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
      cells_[CellIndex(column_, row_)] = cell;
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
  return cells_[CellIndex(column, row)];
}

std::span<const Cell> Console::RowCells(int row) const {
  if (row < 1 || row > rows_)
    return {};
  return std::span<const Cell>(cells_).subspan(static_cast<std::size_t>(row - 1) * kColumns,
                                               kColumns);
}

int Console::LastNonBlankRow() const {
  for (int row = rows_; row >= 1; --row) {
    if (!WithoutTrailingBlanks(RowCells(row)).empty())
      return row;
  }
  return 0;
}

}  // namespace mottario::platform
