// Any bytes through the screen model: as UTF-8 text, whose every character must come back in
// order from the rows, and as a mix of writes, moves and clears on a small screen, after which
// no row is wider than the screen and no half of a wide character stands alone. Input: a byte
// for the screen's width, then the text; the operations are read from the same bytes.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/unicode.h"

using namespace mottario;

namespace {

constexpr std::size_t kLongestText = 4000;

// Checks every cell the model hands on: inside the screen, a run inside its row.
class CheckingBackend : public platform::ConsoleBackend {
 public:
  explicit CheckingBackend(int columns) : columns_(columns) {}
  void CellsWritten(int column, int /*row*/, std::span<const platform::Cell> cells) override {
    FUZZ_CHECK(column >= 1 && column - 1 + static_cast<int>(cells.size()) <= columns_);
  }
  void CellWritten(int column, int /*row*/, platform::Cell /*cell*/) override {
    FUZZ_CHECK(column >= 1 && column <= columns_);
  }

 private:
  int columns_;
};

// Whether every cluster of the text comes back as it is: valid UTF-8, no control character,
// no cluster longer than a cell holds.
bool KeptWhole(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const platform::Utf8Char first = platform::DecodeUtf8At(text, at);
    if (!first.valid || first.codePoint < 0x20 ||
        (first.codePoint >= 0x7F && first.codePoint < 0xA0))
      return false;
    const std::size_t end = platform::GraphemeEnd(text, at);
    for (std::size_t pos = at; pos < end;) {
      const platform::Utf8Char next = platform::DecodeUtf8At(text, pos);
      if (!next.valid)
        return false;
      pos += next.length;
    }
    if (end - at - first.length > platform::Cell::kMarkRoom)
      return false;
    at = end;
  }
  return true;
}

void CheckRows(const platform::Console& console) {
  for (int row = 1; row <= console.Rows(); ++row) {
    const std::span<const platform::Cell> cells = console.RowCells(row);
    int columns = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      columns += cells[i].width;
      if (cells[i].width == 2)
        FUZZ_CHECK(i + 1 < cells.size() && cells[i + 1].width == 0);
      if (cells[i].width == 0)
        FUZZ_CHECK(i > 0 && cells[i - 1].width == 2);
    }
    FUZZ_CHECK(columns <= console.Columns());
  }
  FUZZ_CHECK(console.Column() >= 1 && console.Column() <= console.Columns());
  FUZZ_CHECK(console.Row() >= 1 && console.Row() <= console.Rows());
}

// The text written on a screen tall enough for all of it, read back row by row.
void RoundTrip(std::string_view text, int columns) {
  CheckingBackend backend(columns);
  // Each cluster takes at most two columns, and a row loses at most one to a wide cluster.
  const int rows = 2 + static_cast<int>(text.size()) * 2 / std::max(columns - 1, 1);
  platform::Console console(rows, columns, &backend);
  console.WriteText(text);
  CheckRows(console);
  std::string shown;
  const int last = console.LastNonBlankRow();
  for (int row = 1; row <= last; ++row) {
    FUZZ_CHECK(row == last || console.RowContinues(row));
    shown += platform::CellsText(console.RowLine(row));
  }
  if (!KeptWhole(text))
    return;
  // Blanks at the end may stay in a row that continues into a blank one.
  std::string_view expected = text;
  while (!expected.empty() && expected.back() == ' ')
    expected.remove_suffix(1);
  while (!shown.empty() && shown.back() == ' ')
    shown.pop_back();
  FUZZ_CHECK(shown == expected);
}

// Writes of every kind, moves and clears, chosen by the bytes themselves.
void Operations(std::string_view bytes, int columns) {
  CheckingBackend backend(columns);
  platform::Console console(4, columns, &backend);
  for (std::size_t at = 0; at < bytes.size();) {
    const auto op = static_cast<std::uint8_t>(bytes[at]);
    const std::size_t length = std::min<std::size_t>(op >> 3, bytes.size() - at - 1);
    const std::string_view piece = bytes.substr(at + 1, length);
    switch (op & 7) {
      case 0:
        console.Write(piece);
        break;
      case 1:
        console.WriteGlyphs(piece);
        break;
      case 2:
        console.MoveTo(1 + (op >> 3) % columns, 1 + (op >> 6) % 4);
        break;
      case 3:
        console.ClearToEndOfRow();
        break;
      case 4:
        console.LineBreak();
        break;
      default:
        console.WriteText(piece);
        break;
    }
    CheckRows(console);
    const bool tookText = (op & 7) <= 1 || (op & 7) >= 5;
    at += 1 + (tookText ? length : 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const int columns = 1 + data[0] % platform::kColumns;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1,
                              std::min(size - 1, kLongestText));
  RoundTrip(text, columns);
  RoundTrip(text, platform::kColumns);
  Operations(text, columns);
  return 0;
}
