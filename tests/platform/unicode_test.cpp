/*
 * Checks the UTF-8 decoder and encoder and the cluster and width functions against byte strings
 * written out by hand. The width cases pass one text both to TextWidth and to Clusters, which
 * walks it by repeated GraphemeEnd calls, so columns and clusters are checked on the same bytes.
 * The Utf8 tests decode single sequences at offset 0 and take code points through AppendUtf8 and
 * back.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unicode.h"

namespace mottario::platform {
namespace {

// The clusters of a text, each as its bytes.
std::vector<std::string> Clusters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    // GraphemeEnd gives the offset just past the cluster that starts at pos. For
    // "e\xCC\x81t\xC3\xA9" the ends are 3, 4 and 6: three clusters from six bytes.
    const std::size_t end = GraphemeEnd(text, pos);
    EXPECT_GT(end, pos);
    out.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

struct WidthCase {
  const char* name;
  std::string_view text;
  int width;
  std::size_t clusters;
};

class TextWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(TextWidths, CountColumnsClusterByCluster) {
  const WidthCase& c = GetParam();
  EXPECT_EQ(TextWidth(c.text), c.width);
  EXPECT_EQ(Clusters(c.text).size(), c.clusters);
}

// Columns and clusters differ where a cluster is wide: the flag is two code points of four bytes
// each, yet one cluster of two columns. The names become test name suffixes, so they must be
// unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TextWidths,
    testing::Values(WidthCase{"Ascii", "Carpe diem", 10, 10},
                    WidthCase{"Accented", "citt\xC3\xA0", 5, 5},
                    WidthCase{"Cyrillic", "\xD0\x9B\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD", 5, 5},
                    WidthCase{"Greek", "\xCE\xB1\xCE\xB2\xCE\xB3", 3, 3},
                    WidthCase{"ChineseIsWide", "\xE4\xB8\xAD\xE6\x96\x87", 4, 2},
                    WidthCase{"CombiningMarkJoinsItsLetter", "e\xCC\x81t\xC3\xA9", 3, 3},
                    WidthCase{"EmojiIsWide", "\xF0\x9F\x98\x80!", 3, 2},
                    WidthCase{"EmojiPresentationSelector", "\xE2\x9D\xA4\xEF\xB8\x8F", 2, 1},
                    WidthCase{"FlagIsOneCluster", "\xF0\x9F\x87\xAE\xF0\x9F\x87\xB9", 2, 1},
                    WidthCase{"ControlCountsOne", "a\x1B[", 3, 3},
                    WidthCase{"InvalidByteStandsAlone", "a\xFF\xC3", 3, 3}),
    [](const testing::TestParamInfo<WidthCase>& param) { return std::string(param.param.name); });

TEST(Utf8, DecodesWellFormedSequencesAndTakesOtherBytesAlone) {
  struct Case {
    std::string_view bytes;
    char32_t codePoint;
    std::size_t length;
    bool valid;
  };
  // A malformed sequence yields its first byte's value with length 1, so a caller can go on at the
  // next byte.
  const Case cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA0", U'\u00E0', 2, true},
      {"\xE2\x82\xAC", U'\u20AC', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\xC0\x80", 0xC0, 1, false},          // overlong
      {"\xED\xA0\x80", 0xED, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xF4, 1, false},  // above U+10FFFF
      {"\xE2\x82", 0xE2, 1, false},          // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const Utf8Char got = DecodeUtf8At(c.bytes, 0);
    EXPECT_EQ(got.codePoint, c.codePoint);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.valid, c.valid);
  }
}

TEST(Utf8, EncodesWhatItDecodesAndReplacesWhatIsNoCharacter) {
  for (const char32_t cp : {U'A', U'\u00E0', U'\u4E2D', U'\U0001F600', U'\U0010FFFF'}) {
    std::string bytes;
    AppendUtf8(bytes, cp);
    const Utf8Char back = DecodeUtf8At(bytes, 0);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.codePoint, cp);
    EXPECT_EQ(back.length, bytes.size());
  }
  // Both calls append to one string, so it must end with two U+FFFD, three bytes each.
  std::string replaced;
  AppendUtf8(replaced, 0xD800);
  AppendUtf8(replaced, 0x110000);
  EXPECT_EQ(replaced, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mottario::platform
