// The program's binary over sayings in any script, in a pipe: each shown whole, as written,
// wrapped at 80 columns at its blanks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/unicode.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

std::string Times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

// Words of the given lengths, one blank between: a line that wraps at known blanks.
std::string Words(int count, int length) {
  // Word i repeats a single letter, 'a' plus i, so a text of fewer words is the start of a longer
  // one with the same word length, and expected rows can be cut out with substr. The text has
  // count * length + count - 1 characters: 25 * 7 + 24 = 199.
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i > 0 ? " " : "") +
            std::string(static_cast<std::size_t>(length), static_cast<char>('a' + i % 26));
  return text;
}

struct PipeCase {
  const char* name;
  const char* file;
  std::string bytes;
  std::string out;  // the whole output
};

// Has to stand above kCases, which reads it while being built: these objects are initialised in
// the order of their definitions.
const std::string kTwoHundred = Words(25, 7);  // 25 words of 7: 199 characters

// In the row of 199 characters, ten words with their blanks take 79 columns and an eleventh would
// need 87. The output rows therefore begin at offsets 0, 80 and 160, and the blank at each wrap is
// dropped. The last row has five words, 39 columns, which leaves room for the author.
const PipeCase kCases[] = {
    {"CyrillicGreekAccentsAsWritten", "FRASI.TXT",
     "Ленин жил, Ελλάδα καλημέρα, città è più bella (Маяковский)\n",
     "Ленин жил, Ελλάδα καλημέρα, città è più bella (Маяковский)\n"},
    // 45 wide characters: 40 on the first row of 80 columns, the rest and the author below.
    {"ChineseWrappedAtEightyColumns", "FRASI.TXT", Times("中文", 22) + "字 (李白)\n",
     Times("中文", 20) + "\n" + Times("中文", 2) + "字 (李白)\n"},
    {"CombiningMarkAndEmoji", "FRASI.TXT", "perche\u0301 \U0001F600 (Io)\n",
     "perche\u0301 \U0001F600 (Io)\n"},
    {"LineOfEightyFollowedDirectly", "FRASI.TXT",
     std::string(80, 'x') + "\r\n^poi la seconda (A)\r\n",
     std::string(80, 'x') + "\npoi la seconda (A)\n"},
    {"TwoHundredCharactersWrappedWithTheirAuthor", "FRASI.TXT", kTwoHundred + " (Autore)\n",
     Words(10, 7) + "\n" + Words(20, 7).substr(80) + "\n" + Words(25, 7).substr(160) +
         " (Autore)\n"},
    {"CookieOfThirtyLinesWhole", "biscotti",
     [] {
       std::string text;
       for (int i = 1; i <= 30; ++i)
         text += "riga " + std::to_string(i) + "\n";
       return text + "\t-- Autore\n%\n";
     }(),
     [] {
       std::string text;
       // Stops before 30 because the author joins the last line on the same row, in parentheses.
       for (int i = 1; i < 30; ++i)
         text += "riga " + std::to_string(i) + "\n";
       return text + "riga 30 (Autore)\n";
     }()},
    {"CookieAuthorOfTwoLongLinesWhole", "biscotti",
     "Breve.\n\t-- Steve Wozniak, at the end of a long keynote speech given in a hall\n"
     "\t   that was full to the doors, at the 1988 AppleFest in San Francisco\n%\n",
     "Breve.\n"
     "(Steve Wozniak, at the end of a long keynote speech given in a hall that was\n"
     "full to the doors, at the 1988 AppleFest in San Francisco)\n"},
    {"CookieParenthesesKept", "biscotti", "E poi basta (crediamo).\n%\n",
     "E poi basta (crediamo).\n"},
    // In a pipe a cookie's colour sequences vanish and its overstrikes are their characters.
    {"CookieMarkupVanishes", "biscotti",
     "Uno \x1b[32mverde\x1b[m e B\bBo\bol\bld\bd e _\bs_\bo_\bt_\bt_\bo.\n\t\x1b[33m-- "
     "Io\x1b[m\n%\n",
     "Uno verde e Bold e sotto. (Io)\n"},
};

class UnicodeInAPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(UnicodeInAPipe, ShownWholeAsWritten) {
  const PipeCase& c = GetParam();
  TempDir dir;
  dir.Write(c.file, c.bytes);
  // The file is passed by its bare name, with the temporary directory as the folder. The home and
  // state folders point inside that directory as well, so the cases share none.
  const RunResult result = RunInFolder({.folder = dir.Path().string(),
                                        .args = {c.file},
                                        .home = dir.File("home"),
                                        .stateHome = dir.File("state")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, c.out);
  std::size_t start = 0;
  while (start < result.out.size()) {
    const std::size_t end = result.out.find('\n', start);
    // Measures columns, not bytes: the first row of the Chinese case is 40 characters and 120
    // bytes, yet exactly 80 columns wide. The newline is left out of the measured piece.
    EXPECT_LE(platform::TextWidth(result.out.substr(start, end - start)), 80);
    start = end + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, UnicodeInAPipe, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The test mode's report of a UTF-8 cookie file with LF line ends tells so, and its characters.
TEST(UnicodeTestMode, ReportOfAUtf8LfCookieFile) {
  TempDir dir;
  // Seven characters here take two bytes each, à, è and the five Cyrillic letters, hence the 7
  // subtracted from the byte count below. The two % lines are among the five lines and five LF
  // expected.
  const std::string bytes = "Città è bella.\n\t-- Io\n%\nЛенин\n%\n";
  dir.Write("biscotti", bytes);
  // The input is a single escape byte, the only key this run is given.
  const RunResult result = RunInFolder({.folder = dir.Path().string(),
                                        .args = {"biscotti", "/T"},
                                        .home = dir.File("home"),
                                        .stateHome = dir.File("state"),
                                        .input = "\033"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find(" Tipo File: Biscotti della Fortuna"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Dimensione: " + std::to_string(bytes.size()) + " Byte, " +
                            std::to_string(bytes.size() - 7) + " Caratteri\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(" Lunghezza: 5 Linee di Testo\n"), std::string::npos) << result.out;
  // Searched as one string, so the encoding and line-end rows must follow each other directly.
  EXPECT_NE(result.out.find("  Codifica: UTF-8\nFine Linea: 5 LF\n"), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace mottario::testing
