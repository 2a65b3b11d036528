#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "phrases/phrase_types.h"
#include "phrases/text_decoding.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

namespace mottario::phrases {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// --- Detection ---------------------------------------------------------------------------

struct DetectCase {
  const char* name;
  std::string_view head;
  bool wholeFile;
  TextEncoding expected;
};

constexpr auto kCp437 = TextEncoding::Cp437;
constexpr auto kUtf8 = TextEncoding::Utf8;

// Code page 437 fixtures: Italian accents à è é ì ò ù are 0x85 0x8A 0x82 0x8D 0x95 0x97; box
// pieces ─│┌┐└┘├┤┬┴┼ are 0xC4 0xB3 0xDA 0xBF 0xC0 0xD9 0xC3 0xB4 0xC2 0xC1 0xC5, ═║╔╗╚╝ are
// 0xCD 0xBA 0xC9 0xBB 0xC8 0xBC.
const DetectCase kDetectCases[] = {
    {"empty", "", true, kCp437},
    {"ascii_only", "Chi va piano va sano. (Proverbio)\r\n", true, kCp437},
    {"ascii_cut_head", "Chi va piano", false, kCp437},
    {"bom_and_ascii",
     "\xEF\xBB\xBF"
     "Chi va piano (Proverbio)\n",
     true, kUtf8},
    {"bom_alone", "\xEF\xBB\xBF", true, kUtf8},
    {"bom_then_cp437_byte",
     "\xEF\xBB\xBF"
     "citt\x85",
     true, kUtf8},
    {"utf8_accents", "La città è più bella (Anonimo)\n", true, kUtf8},
    {"utf8_quotes_and_euro", "“Costa 5 €” — disse (Lui)\n", true, kUtf8},
    {"utf8_emoji", "Sorridi 😀 (Io)\n", true, kUtf8},
    {"utf8_box_drawing", "╔══╗\n║ok║\n╚══╝\n", true, kUtf8},
    {"utf8_smallest_two_byte", "\xC2\x80", true, kUtf8},
    {"utf8_smallest_three_byte", "\xE0\xA0\x80", true, kUtf8},
    {"utf8_below_surrogates", "\xED\x9F\xBF", true, kUtf8},
    {"utf8_above_surrogates", "\xEE\x80\x80", true, kUtf8},
    {"utf8_largest", "\xF4\x8F\xBF\xBF", true, kUtf8},
    {"cp437_italian",
     "La citt\x85 \x8A pi\x97 bella, perch\x82 cos\x8D gioc\x95 (Anonimo)\r\n"
     "Non \x8A tutto oro quel che luccica. (Proverbio)\r\n",
     true, kCp437},
    {"cp437_each_accent_after_a_letter", "a\x85 e\x8A e\x82 i\x8D o\x95 u\x97", true, kCp437},
    {"cp437_accent_first_in_head", "\x8A vero (Io)\r\n", true, kCp437},
    {"cp437_single_box",
     "\xDA\xC4\xC4\xC4\xBF\r\n\xB3 A \xB3\r\n\xC3\xC4\xC5\xC4\xB4\r\n\xC0\xC4\xC1\xC4\xD9\r\n",
     true, kCp437},
    {"cp437_double_box", "\xC9\xCD\xCD\xBB\r\n\xBA  \xBA\r\n\xC8\xCD\xCD\xBC\r\n", true, kCp437},
    {"cp437_box_and_accents", "\xC9\xCD\xCD\xBB\r\n\xBA Citt\x85 \xBA\r\n", true, kCp437},
    // ─┐ (0xC4 0xBF) is valid UTF-8 (U+013F): one such pair among other CP437 text is not
    // enough to make the head UTF-8.
    {"cp437_one_valid_pair_among_others", "\xC4\xBF fine\r\nperch\x82\r\n", true, kCp437},
    {"cp437_valid_pair_then_box_run", "\xC4\xBF\r\n\xC4\xC4\r\n", true, kCp437},
    // The limit of the rule: a head that is nothing but such a pair reads as UTF-8.
    {"lone_box_pair_reads_as_utf8", "\xC4\xBF", true, kUtf8},
    // A head that ends inside a sequence.
    {"cut_two_byte_head", "città \xC3", false, kUtf8},
    {"cut_three_byte_head", "città \xE2\x82", false, kUtf8},
    {"cut_four_byte_head", "città \xF0\x9F\x98", false, kUtf8},
    {"cut_in_whole_file", "città \xC3", true, kCp437},
    {"cut_only_sequence", "citta \xC3", false, kCp437},
    {"cut_after_bad_second_byte", "città \xE0\x80", false, kCp437},
    {"cut_surrogate_start", "città \xED\xA0", false, kCp437},
    // Invalid sequences after valid UTF-8.
    {"stray_continuation", "città \x80", true, kCp437},
    {"lead_then_ascii",
     "città \xC3"
     "A",
     true, kCp437},
    {"overlong_two_byte", "città \xC0\xAF", true, kCp437},
    {"overlong_c1", "città \xC1\xBF", true, kCp437},
    {"overlong_three_byte", "città \xE0\x80\xAF", true, kCp437},
    {"overlong_four_byte", "città \xF0\x80\x80\xAF", true, kCp437},
    {"surrogate", "città \xED\xA0\x80", true, kCp437},
    {"above_u10ffff", "città \xF4\x90\x80\x80", true, kCp437},
    {"lead_f5", "città \xF5\x80\x80\x80", true, kCp437},
    {"lead_ff", "città \xFF", true, kCp437},
    {"three_byte_short",
     "città \xE2\x82"
     "A",
     true, kCp437},
};

class DetectTextEncodingTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTextEncodingTest, DecidesFromTheHead) {
  const DetectCase& c = GetParam();
  EXPECT_EQ(DetectTextEncoding(Bytes(c.head), c.wholeFile), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectTextEncodingTest, ::testing::ValuesIn(kDetectCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Any one byte 0x80..0xFF between the plain letters of a sentence is no valid UTF-8 sequence
// alone: each CP437 letter, accent or box piece keeps the file CP437.
// The head fed in two pieces, split anywhere, gives the answer of the head fed whole; long
// runs of ASCII between sequences (read eight bytes at a time) and sequences at every offset
// of those runs included.
TEST(DetectTextEncoding, PiecesSplitAnywhereGiveTheWholeHeadsAnswer) {
  const std::string ascii = "Chi va piano va sano e va lontano; ";
  std::vector<std::string> heads = {
      ascii + ascii + "citt\xC3\xA0 " + ascii,              // UTF-8 after a long ASCII run
      ascii + "citt\x85 " + ascii,                          // code page 437
      "\xD0\x9B\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD " + ascii,  // Cyrillic
      ascii + "\xE4\xB8\xAD\xF0\x9F\x98\x80" + ascii,       // three and four bytes
      ascii + "\xC4\xBF\xC4\xBF" + ascii,                   // box pieces that pass for UTF-8
      ascii + "\xED\xA0\x80" + ascii,                       // a surrogate
      ascii + "\xC3",                                       // cut by the head's end
      "\xEF\xBB\xBF" + ascii,                               // byte-order mark
  };
  for (std::size_t shift = 0; shift < 9; ++shift)
    heads.push_back(std::string(shift, 'a') + "\xC3\xA8" + std::string(20, 'b'));
  for (const std::string& head : heads) {
    for (const bool whole : {false, true}) {
      const TextEncoding expected = DetectTextEncoding(Bytes(head), whole);
      for (std::size_t split = 0; split <= head.size(); ++split) {
        EncodingDetector detector;
        detector.Feed(Bytes(head).first(split));
        detector.Feed(Bytes(head).subspan(split));
        EXPECT_EQ(detector.Finish(whole), expected)
            << testing::PrintToString(head) << " split at " << split;
      }
    }
  }
  EXPECT_EQ(DetectTextEncoding(Bytes(heads[0]), true), TextEncoding::Utf8);
  EXPECT_EQ(DetectTextEncoding(Bytes(heads[1]), true), TextEncoding::Cp437);
  EXPECT_EQ(DetectTextEncoding(Bytes(heads[3]), true), TextEncoding::Utf8);
  EXPECT_EQ(DetectTextEncoding(Bytes(heads[5]), true), TextEncoding::Cp437);
  EXPECT_EQ(DetectTextEncoding(Bytes(heads[6]), true), TextEncoding::Cp437);
  EXPECT_EQ(DetectTextEncoding(Bytes(heads[6]), false), TextEncoding::Cp437);
}

TEST(DetectTextEncoding, ItalianTextWithAnyCp437LetterStaysCp437) {
  for (int b = 0x80; b < 0x100; ++b) {
    std::string text = "Una frase con la lettera ";
    text += static_cast<char>(b);
    text += " dentro. (Autore)\r\n";
    EXPECT_EQ(DetectTextEncoding(Bytes(text), true), kCp437) << b;
  }
}

TEST(DetectTextEncoding, AWholeHeadOfBoxRunsStaysCp437) {
  // A head the way the reader sees it: the first 64 KB of a long CP437 file, cut anywhere.
  std::string file;
  while (file.size() < 70000)
    file += "\xC9\xCD\xCD\xCD\xBB \xDA\xC4\xC4\xBF Citt\x85 \xB3\r\n";
  for (std::size_t cut : {std::size_t{65536}, std::size_t{65537}, std::size_t{65538}}) {
    const std::string_view head = std::string_view(file).substr(0, cut);
    EXPECT_EQ(DetectTextEncoding(Bytes(head), false), kCp437) << cut;
  }
}

struct BomCase {
  const char* name;
  std::string_view head;
  std::size_t expected;
};

const BomCase kBomCases[] = {
    {"bom_and_text", "\xEF\xBB\xBFgo", 3},
    {"bom_alone", "\xEF\xBB\xBF", 3},
    {"bom_cut", "\xEF\xBB", 0},
    {"bom_later", "a\xEF\xBB\xBF", 0},
    {"cp437_look_alike", "\xEF\xBB\xBE", 0},
    {"text", "Ciao", 0},
    {"empty", "", 0},
};

class ByteOrderMarkTest : public ::testing::TestWithParam<BomCase> {};

TEST_P(ByteOrderMarkTest, CountsTheMarksBytes) {
  EXPECT_EQ(ByteOrderMarkLength(Bytes(GetParam().head)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ByteOrderMarkTest, ::testing::ValuesIn(kBomCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Decoding ----------------------------------------------------------------------------

struct DecodeCase {
  const char* name;
  TextEncoding encoding;
  std::string raw;
  std::string expected;
  LineDecoding report;
};

LineDecoding Notes(std::size_t plainForms, std::size_t unknown = 0, std::size_t invalidBytes = 0,
                   bool cut = false) {
  return {cut, plainForms, unknown, invalidBytes};
}

std::string Repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += piece;
  return out;
}

const std::string k8 = std::string(8, ' ');

const DecodeCase kDecodeCases[] = {
    // UTF-8 characters.
    {"ascii", kUtf8, "Chi va piano (Proverbio)", "Chi va piano (Proverbio)", {}},
    {"empty", kUtf8, "", "", {}},
    {"accents", kUtf8, "città è più così però", "citt\x85 \x8A pi\x97 cos\x8D per\x95", {}},
    {"capital_e_grave", kUtf8, "È vero", "E' vero", Notes(1)},
    {"curly_quotes", kUtf8, "“Sì,” disse ‘lui’", "\"S\x8D,\" disse 'lui'", Notes(4)},
    {"dashes", kUtf8, "a – b — c", "a - b - c", Notes(2)},
    {"ellipsis", kUtf8, "Forse…", "Forse...", Notes(1)},
    {"euro", kUtf8, "5 €", "5 EUR", Notes(1)},
    {"emoji", kUtf8, "ok 😀!", "ok ?!", Notes(0, 1)},
    {"cjk", kUtf8, "中文", "??", Notes(0, 2)},
    {"box_drawing", kUtf8, "╔═╗│", "\xC9\xCD\xBB\xB3", {}},
    {"guillemets_and_no_break_space", kUtf8, "«\u00A0sì\u00A0»", "\xAE\xFFs\x8D\xFF\xAF", {}},
    {"combining_grave", kUtf8, "perche\u0301", "perche'", Notes(1)},
    {"zero_width_space", kUtf8, "a\u200Bb", "ab", Notes(1)},
    {"control_bytes_kept", kUtf8, "a\x1B[0m\x7F", "a\x1B[0m\x7F", {}},
    // Bytes of a UTF-8 file in no valid sequence keep their CP437 character.
    {"stray_cp437_accent", kUtf8, "citt\x85 è", "citt\x85 \x8A", Notes(0, 0, 1)},
    {"sequence_cut_by_line_end", kUtf8, "5 \xE2\x82", "5 \xE2\x82", Notes(0, 0, 2)},
    {"lead_then_ascii", kUtf8,
     "\xC3"
     "A",
     "\xC3"
     "A",
     Notes(0, 0, 1)},
    {"overlong", kUtf8, "\xC0\xAF", "\xC0\xAF", Notes(0, 0, 2)},
    {"surrogate", kUtf8, "\xED\xA0\x80", "\xED\xA0\x80", Notes(0, 0, 3)},
    {"above_u10ffff", kUtf8, "\xF4\x90\x80\x80", "\xF4\x90\x80\x80", Notes(0, 0, 4)},
    // Code page 437 lines are copied as they are.
    {"cp437_copied",
     kCp437,
     "citt\x85 \xC9\xCD\xBB \xC3\xA8",
     "citt\x85 \xC9\xCD\xBB \xC3\xA8",
     {}},
    {"cp437_all_high", kCp437, "\x80\xFF\xE2\x82\xAC", "\x80\xFF\xE2\x82\xAC", {}},
    // Tabs, in characters shown.
    {"tab_first", kUtf8, "\tx", k8 + "x", {}},
    {"tab_after_three", kUtf8, "abc\tx", "abc     x", {}},
    {"tab_after_seven", kUtf8, "abcdefg\tx", "abcdefg x", {}},
    {"tab_after_eight", kUtf8, "abcdefgh\tx", "abcdefgh" + k8 + "x", {}},
    {"two_tabs", kUtf8, "\t\t", k8 + k8, {}},
    {"tab_after_multibyte", kUtf8, "è\tx", "\x8A       x", {}},
    {"tab_after_plain_form", kUtf8, "€\tx", "EUR     x", Notes(1)},
    {"cp437_tab", kCp437, "\x85\tx", "\x85       x", {}},
    {"cp437_tab_after_eight",
     kCp437,
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\t|",
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" + k8 + "|",
     {}},
};

// The code page 437 form of a line, for what writes code page 437 (the packer).
class DecodeWholeTextLineTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeWholeTextLineTest, GivesCp437CharactersAndWhatToReport) {
  const DecodeCase& c = GetParam();
  std::string out = "left over from the line before";
  const LineDecoding report = DecodeWholeTextLine(Bytes(c.raw), c.encoding, out);
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(report.cut, c.report.cut);
  EXPECT_EQ(report.plainForms, c.report.plainForms);
  EXPECT_EQ(report.unknown, c.report.unknown);
  EXPECT_EQ(report.invalidBytes, c.report.invalidBytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeWholeTextLineTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& p) { return std::string(p.param.name); });

LineDecoding Invalid(std::size_t bytes) {
  return Notes(0, 0, bytes);
}

// The UTF-8 text a line shows: code page 437 bytes as their glyphs, UTF-8 as written, controls
// as glyphs, and no limit short of the line's bound.
const DecodeCase kShownCases[] = {
    {"ascii", kUtf8, "Chi va piano (Proverbio)", "Chi va piano (Proverbio)", {}},
    {"empty", kUtf8, "", "", {}},
    {"accents", kUtf8, "città è più così però", "città è più così però", {}},
    {"cyrillic_greek", kUtf8, "Ленин ΑΒΓ", "Ленин ΑΒΓ", {}},
    {"cjk_and_emoji", kUtf8, "中文 😀", "中文 😀", {}},
    {"combining_mark_kept", kUtf8, "perche\u0301", "perche\u0301", {}},
    {"controls_as_glyphs", kUtf8, "a\x1B[0m\x7F\x07\x08", "a←[0m⌂•◘", {}},
    {"nul_as_blank", kCp437, std::string("a\0b", 3), "a b", {}},
    {"c1_control", kUtf8, "a\u0085b", "a\uFFFDb", {}},
    {"stray_cp437_accent", kUtf8, "citt\x85 è", "città è", Invalid(1)},
    {"sequence_cut_by_line_end", kUtf8, "5 \xE2\x82", "5 Γé", Invalid(2)},
    {"overlong", kUtf8, "\xC0\xAF", "└»", Invalid(2)},
    {"cp437_glyphs", kCp437, "citt\x85 \xC9\xCD\xBB \xC3\xA8", "città ╔═╗ ├¿", {}},
    {"cp437_controls", kCp437, "\x01\x1B\x7F", "☺←⌂", {}},
    {"tab_first", kUtf8, "\tx", k8 + "x", {}},
    {"tab_after_multibyte", kUtf8, "è\tx", "è       x", {}},
    {"tab_after_wide", kUtf8, "中\tx", "中      x", {}},
    {"cp437_tab", kCp437, "\x85\tx", "à       x", {}},
    {"caret_columns", kUtf8, "^ab\tx", "^ab      x", {}},
    {"long_line_whole", kUtf8, Repeat("è", 300), Repeat("è", 300), {}},
};

class DecodeTextLineTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextLineTest, GivesTheTextShownAndWhatToReport) {
  const DecodeCase& c = GetParam();
  std::string out = "left over from the line before";
  const LineDecoding report = DecodeTextLine(Bytes(c.raw), c.encoding, out);
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(report.cut, c.report.cut);
  EXPECT_EQ(report.invalidBytes, c.report.invalidBytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeTextLineTest, ::testing::ValuesIn(kShownCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The cookie markup's controls stay for its reader; the others still become glyphs.
TEST(DecodeTextLine, KeepsTheMarkupControlsWhenAsked) {
  std::string out;
  DecodeTextLine(Bytes("\x1B[1mx\x08x\x07"), kUtf8, out, Controls::KeepMarkup);
  EXPECT_EQ(out, "\x1B[1mx\x08x•");
}

// A line past its bound keeps its first bytes and never splits a character.
TEST(DecodeTextLine, CutsAtTheBoundBetweenCharacters) {
  for (const std::size_t pad : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    const std::string raw = std::string(pad, 'a') + Repeat("中", kMaxLineBytes);
    std::string out;
    const LineDecoding report = DecodeTextLine(Bytes(raw), kUtf8, out);
    EXPECT_TRUE(report.cut);
    EXPECT_LE(out.size(), kMaxLineBytes);
    EXPECT_GT(out.size(), kMaxLineBytes - 3);
    EXPECT_EQ(out, raw.substr(0, out.size()));
    EXPECT_EQ((out.size() - pad) % 3, 0u) << pad;
  }
}

// The UTF-8 glyph of every byte 0x01..0xFF, as the packer reads it, comes back as that byte
// (the glyph ○ of 0x09 too: only the tab character itself expands).
TEST(DecodeWholeTextLine, TheGlyphOfEveryByteReadsBackAsThatByte) {
  std::string bytes;
  for (int b = 1; b < 256; ++b)
    bytes += static_cast<char>(b);
  const std::string utf8 = platform::Cp437ToUtf8(bytes);
  std::string out;
  const LineDecoding report = DecodeWholeTextLine(Bytes(utf8), kUtf8, out);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(report.plainForms + report.unknown + report.invalidBytes, 0u);
  // And the text a code page 437 line shows is those glyphs.
  std::string shown;
  DecodeTextLine(Bytes(bytes.substr(0x1F)), kCp437, shown);
  EXPECT_EQ(shown, utf8.substr(utf8.find(' ')));
}

// Whatever the bytes, the text shown is valid UTF-8 without a control character: every
// single byte and every pair, in both encodings.
TEST(DecodeTextLine, AnyBytesGiveValidTextWithoutControls) {
  for (const TextEncoding encoding : {kCp437, kUtf8}) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        std::string raw = "x";
        raw += static_cast<char>(a);
        raw += static_cast<char>(b);
        std::string out;
        const LineDecoding report = DecodeTextLine(Bytes(raw), encoding, out);
        ASSERT_LE(report.invalidBytes, 2u);
        for (std::size_t pos = 0; pos < out.size();) {
          const platform::Utf8Char c = platform::DecodeUtf8At(out, pos);
          ASSERT_TRUE(c.valid) << a << " " << b;
          ASSERT_FALSE(c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint < 0xA0))
              << a << " " << b;
          pos += c.length;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mottario::phrases
