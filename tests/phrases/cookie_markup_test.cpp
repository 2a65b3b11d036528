/*
 * Checks ReadCookieMarkup one line at a time: terminal sequences and overstrikes go in, plain text
 * and byte ranges of style come out. A table of input, text and runs drives two parameterized
 * tests, one comparing the result and one reading the resulting text a second time. Further tests
 * give it very long lines, every byte value and the cookie files installed on the machine. Those
 * without a table row for their expected result rely on HoldsControlOrInvalid, which decodes the
 * output independently of the markup reader.
 */
#include "phrases/cookie_markup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode.h"

namespace mottario::phrases {

// GoogleTest finds this printer by argument-dependent lookup, so it stays outside the unnamed
// namespace below. The conversion to int makes a colour held in an 8-bit type print as a number,
// not as a character.
void PrintTo(const StyleRun& run, std::ostream* os) {
  *os << "[" << run.start << "," << run.end << ") colour " << int{run.style.colour}
      << (run.style.bold ? " bold" : "") << (run.style.underline ? " underline" : "");
}

namespace {

using Runs = std::vector<StyleRun>;

// A colour of -1 means that no colour was set, as in bold_alone, where bold text has a run but no
// colour to brighten.
constexpr TextStyle kBold{-1, true, false};
constexpr TextStyle kUnderline{-1, false, true};
constexpr TextStyle kBoldUnderline{-1, true, true};

// Takes the reader's colour number, not the digit of the escape sequence: red and blue trade
// places, so 31 gives 4 and 34 gives 1. Bright colours add 8, and bold brightens a colour from the
// lower eight: 35 with bold is 5 + 8 = 13, while 92 with bold is already bright and stays 10.
constexpr TextStyle Colour(std::int8_t colour, bool bold = false) {
  return {colour, bold, false};
}

struct MarkupCase {
  const char* name;
  // Built from a plain literal, so the view ends at the first NUL; a row cannot test that byte
  // this way, and EveryByteValue covers it instead.
  std::string_view line;
  std::string_view text;
  // Half-open byte ranges into text, not character counts: 《春晓》 is four characters of three bytes,
  // hence 0 to 12. Unstyled text has no run, and neighbours of equal style share one. In
  // men_women_squid, underscores struck over each other become bold and the "t" struck over them
  // adds underline, which gives {1, 2, kBoldUnderline}.
  Runs runs;
};

// Lines as Debian's cookies have them (tang300, song100, chinese, computers, men-women), and
// the sequences a terminal would act on that a cookie must not pass through.
const MarkupCase kMarkupCases[] = {
    {"plain_ascii", "Chi va piano va sano.", "Chi va piano va sano.", {}},
    {"plain_chinese", "春眠不觉晓，处处闻啼鸟。", "春眠不觉晓，处处闻啼鸟。", {}},
    {"empty", "", "", {}},
    // Colours.
    {"tang300_title", "\x1b[32m《春晓》\x1b[m", "《春晓》", {{0, 12, Colour(2)}}},
    {"song100_author", "\x1b[33m作者：柳永\x1b[m", "作者：柳永", {{0, 15, Colour(6)}}},
    {"colour_then_text", "a\x1b[31mb\x1b[0mc", "abc", {{1, 2, Colour(4)}}},
    {"all_eight",
     "\x1b[30m0\x1b[31m1\x1b[32m2\x1b[33m3\x1b[34m4\x1b[35m5\x1b[36m6\x1b[37m7",
     "01234567",
     {{0, 1, Colour(0)},
      {1, 2, Colour(4)},
      {2, 3, Colour(2)},
      {3, 4, Colour(6)},
      {4, 5, Colour(1)},
      {5, 6, Colour(5)},
      {6, 7, Colour(3)},
      {7, 8, Colour(7)}}},
    {"bright_90s",
     "\x1b[90ma\x1b[94mb\x1b[97mc",
     "abc",
     {{0, 1, Colour(8)}, {1, 2, Colour(9)}, {2, 3, Colour(15)}}},
    {"bold_after_colour_brightens", "\x1b[35;1m春\x1b[;m", "春", {{0, 3, Colour(13, true)}}},
    {"bold_before_colour_brightens", "\x1b[1;36m春\x1b[m", "春", {{0, 3, Colour(11, true)}}},
    {"bold_off_darkens",
     "\x1b[1;31ma\x1b[22mb",
     "ab",
     {{0, 1, Colour(12, true)}, {1, 2, Colour(4)}}},
    {"bold_bright_colour_stays", "\x1b[1;92ma", "a", {{0, 1, Colour(10, true)}}},
    {"bold_alone", "\x1b[1ma\x1b[22mb", "ab", {{0, 1, kBold}}},
    {"underline_on_off", "\x1b[4mab\x1b[24mc", "abc", {{0, 2, kUnderline}}},
    {"default_colour_keeps_bold",
     "\x1b[1;32ma\x1b[39mb",
     "ab",
     {{0, 1, Colour(10, true)}, {1, 2, kBold}}},
    {"reset_by_zero_in_list",
     "\x1b[1;4;32ma\x1b[0;33mb",
     "ab",
     {{0, 1, {10, true, true}}, {1, 2, Colour(6)}}},
    {"empty_field_resets", "\x1b[4ma\x1b[1;mb", "ab", {{0, 1, kUnderline}}},
    {"same_style_merges", "\x1b[32ma\x1b[32mb", "ab", {{0, 2, Colour(2)}}},
    {"indexed_colour_skipped", "\x1b[38;5;32ma", "a", {}},
    {"direct_colour_skipped", "\x1b[38;2;31;32;33ma", "a", {}},
    {"colour_after_background_index", "\x1b[48;5;1;32ma", "a", {{0, 1, Colour(2)}}},
    {"sub_parameters_skipped", "\x1b[38:5:32;4ma", "a", {{0, 1, kUnderline}}},
    {"other_parameters_ignored", "\x1b[5;7;41;32ma", "a", {{0, 1, Colour(2)}}},
    {"huge_parameter", "\x1b[99999999999999999999;32ma", "a", {{0, 1, Colour(2)}}},
    // Everything else is dropped.
    {"erase_line", "a\x1b[2Kb", "ab", {}},
    {"cursor_moves", "\x1b[10;10Ha\x1b[Ab", "ab", {}},
    {"private_csi", "\x1b[?25la\x1b[?1049hb", "ab", {}},
    {"private_sgr_not_applied", "\x1b[>4;1ma", "a", {}},
    {"intermediate_sgr_not_applied", "\x1b[1 ma", "a", {}},
    {"osc_bell",
     "a\x1b]0;titolo\x07"
     "b",
     "ab",
     {}},
    {"osc_st_hyperlink", "a\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\b", "alinkb", {}},
    {"osc_to_end", "a\x1b]0;resto", "a", {}},
    {"dcs_string", "a\x1bPq#0;2;0;0;0\x1b\\b", "ab", {}},
    {"charset_escape", "a\x1b(Bb", "ab", {}},
    {"two_byte_escape",
     "a\x1b"
     "cb\x1b"
     "7c",
     "abc",
     {}},
    {"lone_escape_at_end", "ab\x1b", "ab", {}},
    {"escape_before_letter", "a\x1b\xc3\xa9", "a\xc3\xa9", {}},
    {"escape_escape", "a\x1b\x1b[32mb", "ab", {{1, 2, Colour(2)}}},
    {"csi_cut_short", "a\x1b[3", "a", {}},
    {"csi_cut_by_control", "\x1b[31\x01x", "x", {}},
    {"c1_csi",
     "a\xc2\x9b"
     "31mb",
     "ab",
     {{1, 2, Colour(4)}}},
    {"c1_osc",
     "a\xc2\x9d"
     "0;t\xc2\x9c"
     "b",
     "ab",
     {}},
    {"c1_other", "a\xc2\x85\x62", "ab", {}},
    {"c0_controls",
     "a\x01\x02\rb\x7f\x1a\x0c"
     "c\x07",
     "abc",
     {}},
    {"tab_is_space", "a\tb", "a b", {}},
    {"invalid_byte",
     "a\xff"
     "b\xc3",
     "a\xef\xbf\xbd"
     "b\xef\xbf\xbd",
     {}},
    // Overstrikes.
    {"same_letter_bold", "x\bx", "x", {{0, 1, kBold}}},
    {"underscore_first", "_\bx", "x", {{0, 1, kUnderline}}},
    {"underscore_second", "x\b_", "x", {{0, 1, kUnderline}}},
    {"bold_and_underline", "_\bx\bx", "x", {{0, 1, kBoldUnderline}}},
    {"other_letter_replaces", "a\bb", "b", {}},
    {"wide_bold", "中\b中文", "中文", {{0, 3, kBold}}},
    {"computers_word",
     "Calm down, it's *____\b\b\b\bonly* ones and zeroes.",
     "Calm down, it's *only* ones and zeroes.",
     {{17, 21, kUnderline}}},
    {"computers_letter",
     "If a group of _\bN persons",
     "If a group of N persons",
     {{14, 15, kUnderline}}},
    {"men_women_squid",
     "*_\b_\b_\b_\bthat _\b_\bto*",
     "*that to*",
     {{1, 2, kBoldUnderline}, {6, 7, kBoldUnderline}}},
    {"backspace_at_start", "\b\bab", "ab", {}},
    {"backspace_past_start", "ab\b\b\bc", "cb", {}},
    {"backspace_after_sequence", "a\x1b[K\bx", "ax", {}},
    {"backspace_after_colour", "a\x1b[32m\bx", "ax", {{1, 2, Colour(2)}}},
    {"backspace_after_dropped_control", "a\x01\bx", "ax", {}},
    {"backspace_at_end", "ab\b", "ab", {}},
    {"overstrike_takes_colour", "x\b\x1b[32mx", "x", {{0, 1, Colour(2, true)}}},
    {"overstrike_of_coloured", "\x1b[32mab\x1b[m\b", "ab", {{0, 2, Colour(2)}}},
    {"combining_cluster_bold", "e\xcc\x81\be\xcc\x81", "e\xcc\x81", {{0, 3, kBold}}},
};

class Markup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(Markup, TextAndRuns) {
  const StyledLine read = ReadCookieMarkup(GetParam().line);
  EXPECT_EQ(read.text, GetParam().text);
  EXPECT_EQ(read.runs, GetParam().runs);
}

// What the reader gives is plain text: read again, it stays as it is, without styles.
TEST_P(Markup, ReadsBackUnchanged) {
  const StyledLine read = ReadCookieMarkup(GetParam().line);
  const StyledLine again = ReadCookieMarkup(read.text);
  EXPECT_EQ(again.text, read.text);
  // Dropping bytes must not bring the remains together into a new sequence or overstrike; a second
  // reading would then find a style or change the text.
  EXPECT_TRUE(again.runs.empty());
}

// The generator puts the row's name into the test name in place of an index. GoogleTest requires
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, Markup, ::testing::ValuesIn(kMarkupCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Whether the text holds a control character (C0, DEL, C1) or a byte in no valid sequence.
bool HoldsControlOrInvalid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const platform::Utf8Char c = platform::DecodeUtf8At(text, pos);
    // Compares code points, not bytes, since continuation bytes of ordinary text fall in the C1
    // range: 晓 is E6 99 93. Tab counts as a control here too, which fits a reader that turns it
    // into a space.
    if (!c.valid || c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint <= 0x9F))
      return true;
    pos += c.length;
  }
  return false;
}

TEST(MarkupBounds, LongLinesOfSequencesAndBackspaces) {
  // Twice as many backspaces as letters run 100000 steps past the start. Only the last of the
  // 50000 escapes joins the "[" to form a sequence, whose parameter of 100000 digits fits no
  // integer type.
  const std::string many = std::string(100000, 'a') + std::string(200000, '\b') + "\x1b[1m" +
                           std::string(50000, '\x1b') + "[" + std::string(100000, '9') + "m";
  const StyledLine read = ReadCookieMarkup(many);
  // Backspaces only move the position; with nothing written afterwards, no letter is lost. The
  // bold likewise meets no text, so it leaves no run.
  EXPECT_EQ(read.text, std::string(100000, 'a'));
  EXPECT_TRUE(read.runs.empty());
}

TEST(MarkupBounds, EveryByteValue) {
  std::string all;
  // The counter is an int because an unsigned char would wrap at 255 and never end the loop.
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  // Doubling the string puts NUL right after 0xFF and gives the second backspace earlier text to
  // act on.
  const StyledLine read = ReadCookieMarkup(all + all);
  EXPECT_FALSE(HoldsControlOrInvalid(read.text));
  // Keeps a reader that drops everything from passing.
  EXPECT_NE(read.text.find("ABC"), std::string::npos);
}

// Debian's cookie files where they are installed: every line read gives plain text, its runs
// within it, and a line without ESC, BS or other controls stays as it is.
TEST(MarkupDebian, EveryInstalledCookieLine) {
  const std::filesystem::path root = "/usr/share/games/fortunes";
  std::error_code ec;
  // With the error code a missing directory gives false instead of throwing, and the test is
  // skipped.
  if (!std::filesystem::is_directory(root, ec))
    GTEST_SKIP() << "no fortune cookie files under " << root;
  int styled = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || ext == ".dat" || ext == ".u8")
      continue;
    // Binary mode keeps the bytes as stored. A CR before the newline therefore stays in the line
    // and counts as a control.
    std::ifstream in(entry.path(), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      const StyledLine read = ReadCookieMarkup(line);
      ASSERT_FALSE(HoldsControlOrInvalid(read.text)) << entry.path() << ": " << line;
      // End of the previous run. Runs may touch, as 0 to 1 and 1 to 2 do, but not overlap, run
      // backwards or be empty.
      std::uint32_t last = 0;
      for (const StyleRun& run : read.runs) {
        ASSERT_LE(last, run.start);
        ASSERT_LT(run.start, run.end);
        last = run.end;
      }
      // Ends only rise, so checking the last one bounds them all; without runs it is 0 and holds
      // for empty text too.
      ASSERT_LE(last, read.text.size());
      // Lines with tabs or invalid UTF-8 are left out as well, because the reader replaces those
      // bytes.
      if (!HoldsControlOrInvalid(line)) {
        ASSERT_EQ(read.text, line);
      }
      styled += read.runs.empty() ? 0 : 1;
    }
  }
  // Reached only when every assertion held; a skip then tells that no line exercised the styles.
  if (styled == 0)
    GTEST_SKIP() << "no installed cookie carries colours or overstrikes";
}

}  // namespace
}  // namespace mottario::phrases
