/*
 * Checks the conversion between code page 437 bytes and Unicode in both directions. Bytes go out
 * through Cp437CodePoint and Cp437Glyph, and Cp437FromUnicode brings code points back with a
 * grade: exact glyph, plain substitute or unknown. Tests over all bytes and all of ASCII come
 * first, then a table of chosen characters, then a sweep of every code point up to U+10FFFF that
 * checks general rules instead of single answers.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace mottario::platform {
namespace {

// The code point a short UTF-8 text holds, or U+FFFFFFFF when it is not one valid character.
char32_t DecodeOne(std::string_view utf8) {
  if (utf8.empty())
    return 0xFFFFFFFF;
  const auto lead = static_cast<std::uint8_t>(utf8[0]);
  // The first byte alone tells the length of the sequence: below 0x80 one byte, below 0xE0 two,
  // below 0xF0 three, otherwise four.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A missing or extra byte gives the marker value, which is above the Unicode range and so equals
  // no glyph's code point.
  if (utf8.size() != length)
    return 0xFFFFFFFF;
  if (length == 1)
    return lead;
  // The shift drops the length marker from the first byte: for two bytes the mask is 0x1F. With
  // "à", bytes C3 A0, this leaves 3, and the loop adds six bits from A0 to reach 0xE0.
  char32_t cp = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i)
    cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[i]) & 0x3Fu);
  return cp;
}

TEST(Cp437Glyphs, EveryByteComesBackFromItsGlyph) {
  // Starts at 1 because byte 0 is shown as a blank, so its glyph does not lead back to it. The
  // next test covers it.
  for (int i = 1; i < 256; ++i) {
    const auto b = static_cast<std::uint8_t>(i);
    SCOPED_TRACE(i);
    const Cp437Text back = Cp437FromUnicode(Cp437CodePoint(b));
    EXPECT_EQ(back.match, Cp437Match::Exact);
    EXPECT_EQ(back.text, std::string(1, static_cast<char>(b)));
    // The UTF-8 glyph that the console writes holds that same code point.
    EXPECT_EQ(DecodeOne(Cp437Glyph(b)), Cp437CodePoint(b));
  }
}

TEST(Cp437Glyphs, ZeroShowsAsABlankAndAsciiIsItself) {
  EXPECT_EQ(Cp437Glyph(0x00), " ");
  const Cp437Text zero = Cp437FromUnicode(0);
  // The length is given because a bare "\0" would be read as an empty text.
  EXPECT_EQ(zero.text, std::string_view("\0", 1));
  EXPECT_EQ(zero.match, Cp437Match::Exact);
  // Control codes map to their own byte as well, so both U+0007 and the bullet U+2022 give byte 7.
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    SCOPED_TRACE(static_cast<int>(cp));
    const Cp437Text t = Cp437FromUnicode(cp);
    // Must stop the test on failure, since the next check reads the first byte.
    ASSERT_EQ(t.text.size(), 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(t.text[0]), cp);
    EXPECT_EQ(t.match, Cp437Match::Exact);
  }
  EXPECT_EQ(Cp437ToUtf8("A\x85\xC9\x01"), "Aà╔☺");
}

// One code point with the answer expected for it. The name becomes part of the test's name, so
// GoogleTest needs it to be unique and made of letters, digits and underscores. The text is in
// code page 437 bytes, not UTF-8.
struct FromUnicodeCase {
  const char* name;
  char32_t codePoint;
  std::string_view text;
  Cp437Match match;
};

// Among the plain forms, grave and acute accents become an apostrophe after the letter, while
// other accents are dropped. Invisible characters give an empty text yet count as a plain form,
// not as unknown. U+036F and U+0370 stand on the two sides of the end of the combining marks, and
// the last three values are not valid characters at all.
const FromUnicodeCase kFromUnicodeCases[] = {
    // Glyphs of code page 437.
    {"e_grave", U'è', "\x8A", Cp437Match::Exact},
    {"e_acute", U'é', "\x82", Cp437Match::Exact},
    {"E_acute", U'É', "\x90", Cp437Match::Exact},
    {"u_grave", U'ù', "\x97", Cp437Match::Exact},
    {"n_tilde", U'ñ', "\xA4", Cp437Match::Exact},
    {"sharp_s", U'ß', "\xE1", Cp437Match::Exact},
    {"no_break_space", U'\u00A0', "\xFF", Cp437Match::Exact},
    {"guillemet_open", U'«', "\xAE", Cp437Match::Exact},
    {"guillemet_close", U'»', "\xAF", Cp437Match::Exact},
    {"bullet", U'•', "\x07", Cp437Match::Exact},
    {"degree", U'°', "\xF8", Cp437Match::Exact},
    {"box_light", U'─', "\xC4", Cp437Match::Exact},
    {"box_double_corner", U'╔', "\xC9", Cp437Match::Exact},
    {"smiley", U'☺', "\x01", Cp437Match::Exact},
    {"house", U'⌂', "\x7F", Cp437Match::Exact},
    // Accented letters without a glyph.
    {"E_grave", U'È', "E'", Cp437Match::PlainForm},
    {"A_grave", U'À', "A'", Cp437Match::PlainForm},
    {"I_grave", U'Ì', "I'", Cp437Match::PlainForm},
    {"O_grave", U'Ò', "O'", Cp437Match::PlainForm},
    {"U_grave", U'Ù', "U'", Cp437Match::PlainForm},
    {"O_acute", U'Ó', "O'", Cp437Match::PlainForm},
    {"y_acute", U'ý', "y'", Cp437Match::PlainForm},
    {"E_circumflex", U'Ê', "E", Cp437Match::PlainForm},
    {"a_tilde", U'ã', "a", Cp437Match::PlainForm},
    {"o_double_acute", U'ő', "o", Cp437Match::PlainForm},
    {"s_caron", U'š', "s", Cp437Match::PlainForm},
    {"l_stroke", U'ł', "l", Cp437Match::PlainForm},
    {"s_comma", U'ș', "s", Cp437Match::PlainForm},
    {"OE", U'Œ', "OE", Cp437Match::PlainForm},
    {"thorn", U'þ', "th", Cp437Match::PlainForm},
    // Punctuation and signs.
    {"right_single_quote", U'’', "'", Cp437Match::PlainForm},
    {"left_single_quote", U'‘', "'", Cp437Match::PlainForm},
    {"left_double_quote", U'“', "\"", Cp437Match::PlainForm},
    {"right_double_quote", U'”', "\"", Cp437Match::PlainForm},
    {"low_double_quote", U'„', "\"", Cp437Match::PlainForm},
    {"en_dash", U'–', "-", Cp437Match::PlainForm},
    {"em_dash", U'—', "-", Cp437Match::PlainForm},
    {"minus", U'−', "-", Cp437Match::PlainForm},
    {"ellipsis", U'…', "...", Cp437Match::PlainForm},
    {"euro", U'€', "EUR", Cp437Match::PlainForm},
    {"copyright", U'©', "(c)", Cp437Match::PlainForm},
    {"trade_mark", U'™', "TM", Cp437Match::PlainForm},
    {"single_guillemet", U'‹', "<", Cp437Match::PlainForm},
    {"narrow_no_break_space", U'\u202F', " ", Cp437Match::PlainForm},
    {"ligature_fi", U'ﬁ', "fi", Cp437Match::PlainForm},
    {"greek_beta_as_sharp_s", U'β', "\xE1", Cp437Match::PlainForm},
    {"heavy_box_as_light", U'━', "\xC4", Cp437Match::PlainForm},
    {"rounded_corner", U'╭', "\xDA", Cp437Match::PlainForm},
    // Invisible characters and combining accents.
    {"zero_width_space", U'\u200B', "", Cp437Match::PlainForm},
    {"byte_order_mark_in_text", U'\uFEFF', "", Cp437Match::PlainForm},
    {"soft_hyphen", U'\u00AD', "", Cp437Match::PlainForm},
    {"combining_grave", U'\u0300', "'", Cp437Match::PlainForm},
    {"combining_acute", U'\u0301', "'", Cp437Match::PlainForm},
    {"combining_tilde", U'\u0303', "", Cp437Match::PlainForm},
    {"combining_last", U'\u036F', "", Cp437Match::PlainForm},
    // Nothing near.
    {"emoji", U'\U0001F600', "?", Cp437Match::Unknown},
    {"cjk", U'中', "?", Cp437Match::Unknown},
    {"replacement_character", U'\uFFFD', "?", Cp437Match::Unknown},
    {"combining_after_range", U'\u0370', "?", Cp437Match::Unknown},
    {"surrogate", 0xD800, "?", Cp437Match::Unknown},
    {"above_unicode", 0x110000, "?", Cp437Match::Unknown},
    {"largest_value", 0xFFFFFFFF, "?", Cp437Match::Unknown},
};

// Holds no state of its own; it only ties the table's rows to the test body, which reads its row
// through GetParam.
class Cp437FromUnicodeTest : public ::testing::TestWithParam<FromUnicodeCase> {};

TEST_P(Cp437FromUnicodeTest, GivesTheGlyphElseThePlainFormElseAQuestionMark) {
  const FromUnicodeCase& c = GetParam();
  const Cp437Text t = Cp437FromUnicode(c.codePoint);
  EXPECT_EQ(t.text, c.text);
  EXPECT_EQ(t.match, c.match);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cp437FromUnicodeTest, ::testing::ValuesIn(kFromUnicodeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Every answer is short and made of code page 437 characters a line can hold; a plain form is
// never given where a glyph exists (the glyph's own byte wins).
TEST(Cp437FromUnicode, AnswersAreShortForEveryCodePoint) {
  std::size_t plainForms = 0;
  // Covers the surrogates too, as they lie inside the range. The ASSERT checks end the sweep at
  // the first bad code point instead of reporting each one.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const Cp437Text t = Cp437FromUnicode(cp);
    // Three is reached by answers such as "EUR", "..." and "(c)".
    ASSERT_LE(t.text.size(), 3u) << static_cast<std::uint32_t>(cp);
    if (t.match == Cp437Match::Exact) {
      ASSERT_EQ(t.text.size(), 1u);
      // The way back through the glyph is asked only from 0x80 up. Byte 7, for example, shows the
      // bullet, so Cp437CodePoint would give U+2022 for it and not 7. The ASCII bytes are compared
      // in an earlier test.
      ASSERT_EQ(cp < 0x80 ? cp : Cp437CodePoint(static_cast<std::uint8_t>(t.text[0])), cp);
    }
    if (t.match == Cp437Match::PlainForm)
      ++plainForms;
    if (t.match == Cp437Match::Unknown) {
      ASSERT_EQ(t.text, "?");
    }
  }
  // The checks in the loop would also pass if every character without a glyph were unknown, so the
  // count makes sure that plain forms are really given.
  EXPECT_GT(plainForms, 200u);  // the Latin letters, punctuation and combining marks
}

}  // namespace
}  // namespace mottario::platform
