/*
 * Checks LayOutLine, which breaks one line of text into rows for a given number of columns. Laid
 * turns the rows it returns into plain strings, so that each table case can compare them with the
 * rows it expects, and the parameterized test also measures their width. A separate test lays out
 * a longer line and joins its rows again to show that no text is lost.
 */
#include "phrases/phrase_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/unicode.h"

namespace mottario::phrases {
namespace {

using Rows = std::vector<std::string>;

// The rows as text, each behind its indentation.
Rows Laid(const std::string& text, int columns) {
  std::vector<LaidRow> rows;
  LayOutLine(text, columns, rows);
  Rows shown;
  // A row holds byte offsets into the text, with its indentation kept apart as a count of blanks,
  // so both are needed to show it.
  for (const LaidRow& row : rows)
    shown.push_back(std::string(static_cast<std::size_t>(row.indent), ' ') +
                    text.substr(row.start, row.end - row.start));
  return shown;
}

std::string Times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

struct LayoutCase {
  const char* name;
  std::string text;
  int columns;
  Rows rows;
};

// With "  ab cdefghi" at 8 columns, the second word takes 7; behind the indentation of 2 it would
// need 9, so its row starts at column 0.
const LayoutCase kCases[] = {
    {"empty_line_one_empty_row", "", 10, {""}},
    {"fits", "uno due", 10, {"uno due"}},
    {"fills_the_row_exactly", "uno due tr", 10, {"uno due tr"}},
    {"breaks_at_the_last_blank", "uno due tre", 10, {"uno due", "tre"}},
    {"breaks_at_the_blank_behind_the_row", "uno due tr quattro", 10, {"uno due tr", "quattro"}},
    {"blanks_at_the_break_dropped", "uno    due", 5, {"uno", "due"}},
    {"word_longer_than_the_row_broken", "abcdefghijkl mn", 5, {"abcde", "fghij", "kl mn"}},
    {"indentation_kept_on_each_row", "  uno due tre", 9, {"  uno due", "  tre"}},
    {"deep_indentation_only_on_the_first_row", "      uno due", 9, {"      uno", "due"}},
    {"word_that_fits_only_unindented", "  ab cdefghi", 8, {"  ab", "cdefghi"}},
    // Wide characters take two columns: 5 of them in 10 columns, never half of one.
    {"wide_characters", Times("中", 12), 10, {Times("中", 5), Times("中", 5), Times("中", 2)}},
    {"wide_character_at_an_odd_column", "a" + Times("中", 5), 10, {"a" + Times("中", 4), "中"}},
    // A combining mark stays with its letter, and a blank it follows is no break.
    {"combining_mark_with_its_letter", "abcde\u0301fg", 5, {"abcde\u0301", "fg"}},
    {"blank_with_a_mark_is_text", "ab \u0301cd ef", 5, {"ab \u0301cd", "ef"}},
    {"emoji_two_columns",
     "ok \U0001F600\U0001F600\U0001F600",
     5,
     {"ok", Times("\U0001F600", 2), "\U0001F600"}},
    {"one_cluster_wider_than_the_row", "中中", 1, {"中", "中"}},
    {"trailing_blanks_at_the_end_kept_while_they_fit", "ab  ", 5, {"ab  "}},
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, RowsOfTheScreensWidth) {
  const LayoutCase& c = GetParam();
  const Rows rows = Laid(c.text, c.columns);
  EXPECT_EQ(rows, c.rows);
  for (const std::string& row : rows) {
    // At one column a two-column character still gets a row of its own, wider than the limit, so
    // the width check does not apply.
    if (c.columns > 1) {
      EXPECT_LE(platform::TextWidth(row), c.columns) << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, Layout, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A 200-character line at 80 columns: three rows, each broken at a blank, nothing lost.
TEST(LayoutLong, TwoHundredCharactersAtEighty) {
  std::string text;
  while (text.size() < 200)
    text += "parola" + std::to_string(text.size() % 7) + " ";
  // Each piece has 8 characters, so 25 make 200; the last blank gives way to a full stop, as a row
  // ending in a blank would fail below.
  text.resize(199);
  text += '.';
  const Rows rows = Laid(text, 80);
  ASSERT_EQ(rows.size(), 3u);
  std::string joined;
  for (const std::string& row : rows) {
    EXPECT_LE(row.size(), 80u);
    EXPECT_NE(row.back(), ' ');
    // Words stand one blank apart, so each break drops exactly one: 79 + 1 + 79 + 1 + 40 = 200.
    joined += row + " ";
  }
  joined.pop_back();
  EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace mottario::phrases
