/*
 * Checks how the raw bytes of a cookie file become the rows and colours the user sees. Tables of
 * cases drive the separator test, the detection of cookie files, the reading of author lines, the
 * layout and the decoding of whole lines. The layout tests feed lines to LayOutCookie, which fills
 * a PhraseBuffer, and compare the rows PhraseRows makes of it. ReadCookieFile joins these steps
 * for whole files: it splits the bytes, decodes the lines and lays out a cookie at each separator
 * and at the end. The paint test goes one step further and reads the cells ShowPhrase leaves on a
 * fake console.
 */
#include "phrases/cookie_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "phrases/phrase_display.h"
#include "phrases/text_decoding.h"
#include "platform/cp437.h"
#include "platform_testing/fake_host.h"

namespace mottario::phrases {
namespace {

using Lines = std::vector<std::string>;

// The span points into the caller's text and copies nothing, so that text must outlive it. The
// size comes from the view, so NUL bytes inside the text are kept.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}

// The rows of a saying as an 80-column screen shows them.
Lines Shown(const PhraseBuffer& buffer) {
  return PhraseRows(buffer, 80);
}

// Wraps plain strings as the decoder's output would look, with the second member of PhraseLine
// left empty, so layout cases can be written as lists of strings.
std::vector<PhraseLine> Decoded(const Lines& lines) {
  std::vector<PhraseLine> decoded;
  for (const std::string& line : lines)
    decoded.push_back({line, {}});
  return decoded;
}

// Numbered lines "riga 1" .. "riga n".
Lines Numbered(int n) {
  Lines lines;
  for (int i = 1; i <= n; ++i)
    lines.push_back("riga " + std::to_string(i));
  return lines;
}

// Takes the first list by value, so it can be extended and returned without touching the caller's
// copy.
Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// --- Separators and detection -------------------------------------------------------------

struct SeparatorCase {
  // Becomes the last part of the test's name through the generator lambda, so it must be unique in
  // its table and hold just letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::string_view line;
  bool separator;
};

// A separator is one percent sign in the first column with nothing but blanks, tabs or a CR after
// it. The CR case matters because a line cut at LF still carries the CR of a CR LF ending.
const SeparatorCase kSeparatorCases[] = {
    {"percent", "%", true},
    {"percent_cr", "%\r", true},
    {"percent_blanks", "% \t ", true},
    {"empty", "", false},
    {"double_percent", "%%", false},
    {"indented_percent", " %", false},
    {"percent_then_text", "%d gatti", false},
    {"percent_in_text", "al 100%", false},
};

class Separator : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(Separator, OnlyPercentAndBlanks) {
  EXPECT_EQ(IsCookieSeparator(Bytes(GetParam().line)), GetParam().separator);
}

INSTANTIATE_TEST_SUITE_P(Lines, Separator, ::testing::ValuesIn(kSeparatorCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct DetectCase {
  const char* name;
  std::string_view head;
  // Tells whether the head reaches the end of the file. "Solo questo.\n%" is a cookie file when it
  // does; when it does not, the last % may be the start of a longer line such as "%d gatti", so it
  // proves nothing.
  bool wholeFile;
  bool cookie;           // without fortune's table beside the file
  bool cookieWithTable;  // with it
};

// Fortune's table turns doubtful text into a cookie file, but not an empty file or a binary one.
// The case binary_with_separator is refused although it holds a whole % line; its length, 6, is
// given because a string_view made from the literal alone would stop at the NUL.
const DetectCase kDetectCases[] = {
    {"cookies_lf", "Meglio tardi.\n%\nPiano piano.\n\t\t-- Nonna\n%\n", true, true, true},
    {"cookies_crlf", "Meglio tardi.\r\n%\r\nPiano piano.\r\n", true, true, true},
    {"starting_with_separator", "%\nUno.\n%\nDue.\n", false, true, true},
    {"separator_after_long_cookie", "Uno lungo.\nancora\nancora\nancora\n%\nDue.\n", false, true,
     true},
    {"one_cookie_ending_without_newline", "Solo questo.\n%", true, true, true},
    {"separator_cut_by_head", "Solo questo.\n%", false, false, true},
    {"our_phrase_file",
     "; proverbi\r\nChi va piano\r\n^va sano. (Proverbio)\r\nTutto scorre. (Eraclito)\r\n", true,
     false, true},
    {"percent_inside_text_only", "Sconto del 50%\nal 100% sicuro. (Io)\n", true, false, true},
    {"one_cookie_without_separator", "Una frase sola.\n\t\t-- Qualcuno\n", true, false, true},
    {"banner_cut_by_head", "\a\n  ____\n / __/\n", false, false, true},
    {"empty", "", true, false, false},
    {"binary_with_separator", std::string_view("\x01\x00\x02\n%\n", 6), true, false, false},
    {"binary_without_separator", std::string_view("\x7f\x00ELF", 5), true, false, false},
};

class Detect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detect, NeedsAWholeSeparatorLineOrFortunesTable) {
  const DetectCase& c = GetParam();
  EXPECT_EQ(LooksLikeCookieFile(Bytes(c.head), c.wholeFile, false), c.cookie);
  EXPECT_EQ(LooksLikeCookieFile(Bytes(c.head), c.wholeFile, true), c.cookieWithTable);
}

INSTANTIATE_TEST_SUITE_P(Heads, Detect, ::testing::ValuesIn(kDetectCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Author lines ---------------------------------------------------------------------------

struct AuthorCase {
  const char* name;
  std::string_view line;
  // Without a value the line is ordinary text, which differs from an author with an empty name.
  std::optional<std::string_view> author;
};

// An author line starts with optional blanks, then two or three dashes, then a name. Four dashes
// or more are a rule, one dash is text, and dashes after a word belong to the sentence. Blanks and
// a CR after the name are dropped, while punctuation and parentheses inside it stay.
const AuthorCase kAuthorCases[] = {
    {"tabs_dashes_name", "\t\t-- Carlo Rossi", "Carlo Rossi"},
    {"blanks_dashes_name", "                -- Carlo Rossi", "Carlo Rossi"},
    {"at_column_one", "-- Carlo Rossi", "Carlo Rossi"},
    {"no_blank_after_dashes", "\t--Carlo Rossi", "Carlo Rossi"},
    {"three_dashes", "  --- Carlo Rossi", "Carlo Rossi"},
    {"trailing_blanks_and_cr", "\t-- Carlo Rossi \t\r", "Carlo Rossi"},
    {"inner_text_kept", "\t-- C. Rossi, \"Diario\" (1950)", "C. Rossi, \"Diario\" (1950)"},
    {"dashes_inside_sentence", "Well -- I said", std::nullopt},
    {"dashes_after_a_word", "\t\tdisse -- Carlo", std::nullopt},
    {"dashes_alone", "\t\t--", std::nullopt},
    {"dashes_and_blanks", "  --   \t", std::nullopt},
    {"four_dashes", "---- Carlo", std::nullopt},
    {"a_rule", "----------", std::nullopt},
    {"one_dash", "\t- Carlo", std::nullopt},
    {"empty", "", std::nullopt},
};

class Author : public ::testing::TestWithParam<AuthorCase> {};

TEST_P(Author, NameAfterLeadingDashes) {
  EXPECT_EQ(CookieAuthor(GetParam().line), GetParam().author);
}

INSTANTIATE_TEST_SUITE_P(Lines, Author, ::testing::ValuesIn(kAuthorCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Layout ---------------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  Lines cookie;  // decoded lines, tabs already expanded
  Lines shown;   // at 80 columns
};

// Its 80th character is the "i" before "campi", so the blank falls on column 81: the first row is
// exactly full and the blank is dropped at the wrap.
const std::string kLong =
    "Chi semina vento raccoglie tempesta, diceva mio nonno guardando il cielo sopra i campi di "
    "grano maturo.";
// Longer than a row, so no blank can save it: it must be split into 80 and 20 characters.
const std::string kWord100(100, 'w');
// The indentation that two tabs give. The author shown, "(Zia Carla)", takes 11 columns, or 12
// with the blank before it, so it fits after a last line of up to 68 characters.
const std::string kAuthorLine = Blanks(16) + "-- Zia Carla";

// The author joins the last line if it fits: 68 + 1 + 11 = 80 does, 70 + 12 = 82 does not and
// takes its own row at the author line's indentation. That indentation shrinks when needed: 72 +
// 11 passes 80, so 69 blanks remain. An author of 90 letters makes 92 characters with its
// parentheses and wraps unindented as 80 and 12. Indented lines under the author line continue the
// name; an unindented one makes all of it text.
std::vector<LayoutCase> LayoutCases() {
  // Wrapped rows repeat the line's indentation, 4 blanks in one case, but not one deeper than half
  // a row, such as 50. A word of 60 after 40 blanks of indentation has room for 40, so it starts
  // in the first column rather than being split. The 2000 letters fill 25 rows of 80, which leaves
  // the author a row of its own.
  return {
      {"author_at_end_of_last_line",
       {"Piove sul bagnato,", "e tu senza ombrello.", kAuthorLine},
       {"Piove sul bagnato,", "e tu senza ombrello. (Zia Carla)"}},
      {"author_with_blanks_not_tabs", {"Piove.", "   -- Zia Carla   "}, {"Piove. (Zia Carla)"}},
      {"author_after_empty_lines",
       {"Piove.", "", "   ", kAuthorLine, "", ""},
       {"Piove. (Zia Carla)"}},
      {"dashes_in_sentence_are_text",
       {"Well -- I said -- why not?"},
       {"Well -- I said -- why not?"}},
      {"dashes_alone_are_text", {"Fine.", "\t--"}, {"Fine.", "\t--"}},
      {"author_line_alone_is_text", {kAuthorLine}, {kAuthorLine}},
      {"only_the_last_line_is_the_author",
       {"Primo.", "        -- Mezzo", "Ultimo."},
       {"Primo.", "        -- Mezzo", "Ultimo."}},
      {"empty_lines_inside_kept_outside_dropped",
       {"", "  ", "Prima strofa.", "", "", "Seconda strofa.", kAuthorLine, ""},
       {"Prima strofa.", "", "", "Seconda strofa. (Zia Carla)"}},
      {"trailing_blanks_dropped", {"Uno.   ", "Due.\t\r"}, {"Uno.", "Due."}},
      {"indentation_kept",
       {"Versi:", "    il mare", "        la luna", kAuthorLine},
       {"Versi:", "    il mare", "        la luna (Zia Carla)"}},
      {"author_too_long_for_last_line_own_line_indented",
       {std::string(70, 'x'), kAuthorLine},
       {std::string(70, 'x'), Blanks(16) + "(Zia Carla)"}},
      {"author_exactly_fills_last_line",
       {std::string(68, 'x'), kAuthorLine},
       {std::string(68, 'x') + " (Zia Carla)"}},
      {"author_own_line_indentation_reduced_to_fit",
       {std::string(75, 'x'), Blanks(72) + "-- Zia Carla"},
       {std::string(75, 'x'), Blanks(69) + "(Zia Carla)"}},
      {"author_longer_than_a_line_whole",
       {"Breve.", "\t-- " + std::string(90, 'n')},
       {"Breve.", "(" + std::string(79, 'n'), std::string(11, 'n') + ")"}},
      {"author_parentheses_kept", {"Breve.", "\t-- C. Rossi (1950)"}, {"Breve. (C. Rossi (1950))"}},
      {"last_line_parentheses_without_author_kept",
       {"Lo scrisse lui (sic)."},
       {"Lo scrisse lui (sic)."}},
      {"earlier_parentheses_kept", {"Uno (a).", "Due (b)."}, {"Uno (a).", "Due (b)."}},
      {"text_parentheses_before_author_kept",
       {"Lo scrisse lui (sic).", kAuthorLine},
       {"Lo scrisse lui (sic). (Zia Carla)"}},
      {"author_continued_on_indented_lines",
       {"Breve.", Blanks(16) + "-- Carlo Rossi, \"Lettere", Blanks(19) + "da lontano\", 1950"},
       {"Breve. (Carlo Rossi, \"Lettere da lontano\", 1950)"}},
      {"author_of_two_long_lines_whole",
       {"Breve.", "\t-- Steve Wozniak, at the end of a long keynote speech given in a hall",
        "\t   that was full to the doors, at the 1988 AppleFest in San Francisco"},
       {"Breve.", "(Steve Wozniak, at the end of a long keynote speech given in a hall that was",
        "full to the doors, at the 1988 AppleFest in San Francisco)"}},
      {"line_under_author_not_indented_is_text",
       {"Breve.", Blanks(16) + "-- Carlo Rossi", "Poscritto."},
       {"Breve.", Blanks(16) + "-- Carlo Rossi", "Poscritto."}},
      {"long_line_wrapped_at_blank_on_column_81",
       {kLong},
       {kLong.substr(0, 80), "campi di grano maturo."}},
      {"long_line_wrapped_keeps_indentation",
       {"    " + kLong, kAuthorLine},
       {"    Chi semina vento raccoglie tempesta, diceva mio nonno guardando il cielo",
        "    sopra i campi di grano maturo. (Zia Carla)"}},
      {"indentation_deeper_than_half_a_row_not_repeated",
       {Blanks(50) +
        "Il tempo e un gran medico, ma come dermatologo lascia molto a desiderare, disse la zia."},
       {Blanks(50) + "Il tempo e un gran medico, ma",
        "come dermatologo lascia molto a desiderare, disse la zia."}},
      {"word_of_100_split",
       {"Ecco: " + kWord100 + " fine."},
       {"Ecco:", kWord100.substr(0, 80), kWord100.substr(80) + " fine."}},
      {"word_too_long_for_indented_room_starts_unindented",
       {Blanks(40) + "corto " + std::string(60, 'p') + " ancora"},
       {Blanks(40) + "corto", std::string(60, 'p') + " ancora"}},
      {"thirty_lines_whole", Concat(Numbered(30), {kAuthorLine}),
       Concat(Numbered(29), {"riga 30 (Zia Carla)"})},
      {"last_line_too_long_for_author", Concat(Numbered(21), {std::string(75, 'x'), kAuthorLine}),
       Concat(Numbered(21), {std::string(75, 'x'), Blanks(16) + "(Zia Carla)"})},
      {"long_word_wrapped_whole",
       {std::string(2000, 'z'), kAuthorLine},
       Concat(Lines(25, std::string(80, 'z')), {Blanks(16) + "(Zia Carla)"})},
  };
}

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, LinesAsShown) {
  const LayoutCase& c = GetParam();
  PhraseBuffer buffer;
  // The buffer starts with lines and an author from an earlier saying, because LayOutCookie must
  // replace what it finds; leftover lines would show up in the rows compared below.
  for (int i = 0; i < 5; ++i)
    buffer.AddLine().text = "stale";
  buffer.author = "(Stale)";
  const CookieLayout layout = LayOutCookie(Decoded(c.cookie), buffer);
  EXPECT_TRUE(layout.saying);
  EXPECT_EQ(Shown(buffer), c.shown);
  // Neither thirty lines nor a word of 2000 letters may count as cut: the layout keeps the whole
  // saying.
  EXPECT_FALSE(layout.cut);
}

INSTANTIATE_TEST_SUITE_P(Cookies, Layout, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Covers a cookie with no lines, with one empty line, and with several lines of blanks, a tab and
// a CR. The line put in the buffer beforehand must be gone too, so a caller that ignores the
// result finds count at 0.
TEST(LayoutEmpty, NothingButBlanksIsNoSaying) {
  for (const Lines& cookie : {Lines{}, Lines{""}, Lines{"", "   ", "\t", "\r"}}) {
    PhraseBuffer buffer;
    buffer.AddLine();
    EXPECT_FALSE(LayOutCookie(Decoded(cookie), buffer).saying);
    EXPECT_EQ(buffer.count, 0);
  }
}

// --- Whole cookie files ---------------------------------------------------------------------

// A cookie file's bytes split at its separators, each line decoded whole, each cookie laid out;
// what a reader of such files will do.
std::vector<Lines> ReadCookieFile(std::string_view bytes) {
  const std::span<const std::uint8_t> all = Bytes(bytes);
  // Decided once from all the bytes, so the lines of one file cannot be decoded in different ways.
  const TextEncoding encoding = DetectTextEncoding(all, true);
  std::vector<Lines> sayings;
  std::vector<PhraseLine> cookie;
  // Closes the cookie gathered so far. Two separators in a row, or blank lines between them, give
  // no saying and so add nothing to the list.
  auto finish = [&] {
    PhraseBuffer buffer;
    if (LayOutCookie(cookie, buffer).saying)
      sayings.push_back(Shown(buffer));
    // Cleared even when there was no saying, or its blank lines would run into the next cookie.
    cookie.clear();
  };
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = start;
    while (end < all.size() && all[end] != '\n')
      ++end;
    std::span<const std::uint8_t> line = all.subspan(start, end - start);
    // Drops the CR of a CR LF ending before decoding, so it never becomes part of the text.
    if (!line.empty() && line.back() == '\r')
      line = line.first(line.size() - 1);
    if (IsCookieSeparator(line)) {
      finish();
    } else {
      std::string decoded;
      DecodeTextLine(line, encoding, decoded);
      cookie.push_back({decoded, {}});
    }
    // Steps over the LF. After a last line without one, start becomes size + 1, and the loop's
    // test ends it before another subspan is taken.
    start = end + 1;
  }
  // The last cookie needs no separator after it. If the file does end with one, the list is empty
  // here and nothing is added twice.
  finish();
  return sayings;
}

// Five cookies give three sayings, since the empty one and the blank one are skipped. The tab
// before "ma" becomes 8 blanks, and the last cookie ends without a separator or even a newline.
TEST(CookieFile, Utf8WithTabsAuthorsAndEmptyCookies) {
  const std::string file =
      "La città è piccola,\n"
      "\tma il cuore è grande.\n"
      "\t\t-- Zia Carla\n"
      "%\n"
      "%\n"
      "   \n"
      "%\n"
      "Well -- I said -- perché no?\n"
      "%\n"
      "Ultima frase senza percento finale.\n"
      "        -- Anonimo";
  ASSERT_TRUE(LooksLikeCookieFile(Bytes(file), true, false));
  const std::vector<Lines> expected = {
      {"La città è piccola,", Blanks(8) + "ma il cuore è grande. (Zia Carla)"},
      {"Well -- I said -- perché no?"},
      {"Ultima frase senza percento finale. (Anonimo)"},
  };
  EXPECT_EQ(ReadCookieFile(file), expected);
}

// The separator on the first line closes an empty cookie, which gives no saying. The byte 8A is
// "è" in code page 437 and is not valid UTF-8 by itself.
TEST(CookieFile, Cp437CrLfStartingWithSeparator) {
  const std::string file =
      "%\r\n"
      "Non \x8A vero,\r\n"
      "ma ci credo.\r\n"
      "\t-- Lui\r\n"
      "%\r\n";
  ASSERT_TRUE(LooksLikeCookieFile(Bytes(file), true, false));
  const std::vector<Lines> expected = {{"Non è vero,", "ma ci credo. (Lui)"}};
  EXPECT_EQ(ReadCookieFile(file), expected);
}

// A cookie's author, and nothing else, is shown in the author colour: its own parentheses too.
struct PaintCase {
  const char* name;
  Lines cookie;
  std::size_t textCells;    // of the last row, in the text colour
  std::size_t authorCells;  // then in the author colour
};

// The blank before the author counts as text: "Lo scrisse (sic)." is 17 cells, 18 with the blank,
// and "(Zia Carla)" is 11. In the second case the 17 author cells include the name's own "(1950)",
// so a search for the last opening parenthesis would colour too little.
const PaintCase kPaintCases[] = {
    {"author", {"Lo scrisse (sic).", "\t\t-- Zia Carla"}, 18, 11},
    {"author_with_parentheses", {"Breve.", "  -- C. Rossi (1950)"}, 7, 17},
    {"no_author_parentheses_in_text", {"Lo scrisse (sic)."}, 17, 0},
    {"author_with_parentheses_in_text", {"Lo scrisse (sic)", "\t-- Lui"}, 17, 5},
};

class Paint : public ::testing::TestWithParam<PaintCase> {};

TEST_P(Paint, AuthorColourOnlyOnAuthor) {
  testing::FakeHost host;
  PhraseBuffer buffer;
  ASSERT_TRUE(LayOutCookie(Decoded(GetParam().cookie), buffer).saying);
  // Text, author and background, in that order: 14 on 1 gives the attribute 0x1E and 11 on 1 gives
  // 0x1B.
  const Colours colours{14, 11, 1};
  // Differs from both expected attributes, so a cell that passes must have been painted by
  // ShowPhrase.
  host.console.SetAttribute(0x07);
  ShowPhrase(host.console, host.speaker, host.clock, host.keyboard, buffer, colours, false);
  // These sayings are short enough for one row per line, and the console counts rows from 1, so
  // the line count is also the last row.
  const int row = buffer.count;
  // Lives outside the loops because the second goes on where the first stops, at the first author
  // cell.
  std::size_t column = 1;
  for (; column <= GetParam().textCells; ++column)
    EXPECT_EQ(host.console.At(static_cast<int>(column), row).attr, 0x1E) << column;
  for (; column <= GetParam().textCells + GetParam().authorCells; ++column)
    EXPECT_EQ(host.console.At(static_cast<int>(column), row).attr, 0x1B) << column;
  // Nothing may follow the author: after 18 + 11 cells column is 30 and the row's text must be 29
  // long. Bytes equal cells here because the cases are plain ASCII.
  EXPECT_EQ(testing::RowText(host.console, row).size(), column - 1);
}

INSTANTIATE_TEST_SUITE_P(Cookies, Paint, ::testing::ValuesIn(kPaintCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Whole-line decoding --------------------------------------------------------------------

struct WholeLineCase {
  const char* name;
  std::string raw;
  TextEncoding encoding;
  // Held in code page 437, one byte per column, whatever the encoding of the raw line.
  std::string decoded;
};

// Tabs go to the next multiple of 8 even past column 80: 85 letters need 3 blanks to reach 88. In
// the UTF-8 case "èà" is four bytes but two columns, so 79 + 2 = 81 and the tab gives 7 blanks;
// counting bytes would give 5.
const std::vector<WholeLineCase> kWholeLineCases = {
    {"long_ascii_kept_whole", std::string(120, 'a'), TextEncoding::Cp437, std::string(120, 'a')},
    {"tabs_past_column_80", std::string(85, 'a') + "\tb", TextEncoding::Cp437,
     std::string(85, 'a') + Blanks(3) + "b"},
    {"utf8_accents_past_column_80", std::string(79, 'a') + "èà\tx", TextEncoding::Utf8,
     std::string(79, 'a') + "\x8A\x85" + Blanks(7) + "x"},
    {"cp437_bytes_as_they_are", "citt\x85\t!", TextEncoding::Cp437, "citt\x85   !"},
};

class WholeLine : public ::testing::TestWithParam<WholeLineCase> {};

TEST_P(WholeLine, DecodedWithoutLimit) {
  const WholeLineCase& c = GetParam();
  // Old content must be replaced, not added to.
  std::string out = "stale";
  const LineDecoding report = DecodeWholeTextLine(Bytes(c.raw), c.encoding, out);
  EXPECT_EQ(out, c.decoded);
  EXPECT_FALSE(report.cut);
  // Their glyphs are the text the line decoder shows.
  std::string shown;
  // DecodeTextLine gives UTF-8, so the whole line is converted from code page 437 before the two
  // are compared; both decoders must agree on tabs and accents.
  DecodeTextLine(Bytes(c.raw), c.encoding, shown);
  EXPECT_EQ(platform::Cp437ToUtf8(out), shown);
}

INSTANTIATE_TEST_SUITE_P(Lines, WholeLine, ::testing::ValuesIn(kWholeLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

// One character for each counter: the euro sign has a plain form, "EUR"; the emoji has none and
// becomes "?"; the byte FF is not valid UTF-8 and is kept as it is.
TEST(WholeLineReport, CountsLikeTheLineDecoder) {
  std::string out;
  const LineDecoding report =
      DecodeWholeTextLine(Bytes("a\xE2\x82\xAC b\xF0\x9F\x98\x80 \xFF"), TextEncoding::Utf8, out);
  EXPECT_EQ(report.plainForms, 1u);
  EXPECT_EQ(report.unknown, 1u);
  EXPECT_EQ(report.invalidBytes, 1u);
  EXPECT_EQ(out, "aEUR b? \xFF");
}

}  // namespace
}  // namespace mottario::phrases
