// A line of a saying laid out in rows of the screen's width, counted in display columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mottario::phrases {

// One row: `indent` blanks, then the bytes [start, end) of the line's text.
struct LaidRow {
  std::size_t start = 0;
  std::size_t end = 0;
  int indent = 0;
  friend bool operator==(const LaidRow&, const LaidRow&) = default;
};

// The rows of one line of UTF-8 text (without control characters) at `columns` columns (at
// least 1), into rows (replaced): as many clusters as fit go on a row; a line longer than the
// row breaks at its last blank within reach (or at the blank just behind it), a word longer
// than the row is broken where the row ends. The blanks at a break are dropped, and so nothing
// else is: every other byte of the text is in exactly one row, in order. The rows after the
// first take the line's indentation (its leading blanks) when it is at most half the row, but
// for a row whose first word fits only without it. An empty line is one empty row. No row is wider
// than `columns`, but for one cluster wider than the whole row, which takes a row of its own.
void LayOutLine(std::string_view text, int columns, std::vector<LaidRow>& rows);

// The display columns of a row: its indentation and its text.
int RowWidth(std::string_view text, const LaidRow& row);

}  // namespace mottario::phrases
