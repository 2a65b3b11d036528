// The program's binary over today's text phrase files: line ends, encodings, long start lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

struct FileCase {
  const char* name;
  std::vector<std::string> lines;  // the file's lines, each with its own line end
  std::vector<std::string> shown;  // each saying as the plain output shows it
};

std::string Utf8Long() {
  std::string line;
  for (int i = 0; i < 90; ++i)
    line += "\xC3\xA0";
  return line;
}

std::string Glyphs(int count, const char* glyph) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += glyph;
  return text;
}

const FileCase kFiles[] = {
    {"OldCrLf",
     {"Chi dorme non piglia pesci. (Proverbio)\r\n", "Chi cerca\r\n", "^trova. (Proverbio)\r\n",
      "Perch\x82 no? (Io)\r\n"},
     {"Chi dorme non piglia pesci. (Proverbio)", "Chi cerca\ntrova. (Proverbio)",
      "Perché no? (Io)"}},
    {"Utf8Lf",
     {"La città è più bella (Anonimo)\n", "; una nota\n", "\n", "“Costa” 5 € (Lui)\n", "Uno\n",
      "^\tdue (Tre)\n"},
     {"La città è più bella (Anonimo)", "“Costa” 5 € (Lui)", "Uno\n        due (Tre)"}},
    {"Utf8BomCr",
     {"\xEF\xBB\xBF"
      "Primo (A)\r",
      "Secondo è (B)\r", "Terzo (C)"},
     {"Primo (A)", "Secondo è (B)", "Terzo (C)"}},
    {"Cp437BoxStaysCp437",
     {"\xC9\xCD\xCD\xBB (Box)\r\n", "\xBA Citt\x85 \xBA (Box)\r\n"},
     {"╔══╗ (Box)", "║ Città ║ (Box)"}},
    {"LongStartLinesEachEnd",
     {std::string(100, 'a') + "\r\n", std::string(90, 'b') + "\n", std::string(85, 'c') + "\r",
      Utf8Long() + "\n", "Fine (F)"},
     // Whole, wrapped at the pipe's 80 columns.
     {std::string(80, 'a') + "\n" + std::string(20, 'a'),
      std::string(80, 'b') + "\n" + std::string(10, 'b'),
      std::string(80, 'c') + "\n" + std::string(5, 'c'), Glyphs(80, "à") + "\n" + Glyphs(10, "à"),
      "Fine (F)"}},
};

class ReaderEndToEnd : public ::testing::TestWithParam<FileCase> {
 protected:
  RunResult Run(const std::vector<std::string>& args) {
    RunResult result = RunInFolder({.folder = dir.Path().string(), .args = args});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.err, "");
    return result;
  }
  TempDir dir;
};

// N runs show the N sayings of the file, each whole, and the index holds the exact offset of
// each saying's start line.
TEST_P(ReaderEndToEnd, EveryRunShowsAWholeSayingAndTheIndexHoldsItsStart) {
  const FileCase& c = GetParam();
  std::string bytes;
  std::vector<std::uint32_t> starts;
  for (const std::string& line : c.lines) {
    const std::size_t text = line.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const char first = line.size() > text ? line[text] : '\0';
    if (first != '^' && first != ';' && first != '\n' && first != '\r')
      starts.push_back(starts.empty() ? 0 : static_cast<std::uint32_t>(bytes.size() + text));
    bytes += line;
  }
  dir.Write("FRASI.TXT", bytes);
  std::set<std::string> seen;
  for (std::size_t run = 0; run < c.shown.size(); ++run) {
    const RunResult result = Run({"FRASI.TXT"});
    ASSERT_EQ(result.exitCode, 0);
    const std::string shown = Trimmed(result.out);
    EXPECT_NE(std::find(c.shown.begin(), c.shown.end(), shown), c.shown.end()) << shown;
    seen.insert(shown);
  }
  EXPECT_EQ(seen.size(), c.shown.size());
  const std::string index = dir.Read("FRASI.USS");
  ASSERT_EQ(index.size(), 4 * starts.size());
  for (std::size_t n = 0; n < starts.size(); ++n) {
    std::uint32_t entry = 0;
    for (int k = 3; k >= 0; --k)
      entry = (entry << 8) | static_cast<std::uint8_t>(index[4 * n + static_cast<std::size_t>(k)]);
    // The first saying starts where reading does: at the file's start, behind its mark.
    const std::uint32_t expected = n == 0 && bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3u : starts[n];
    EXPECT_EQ(entry, expected) << "saying " << n + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderEndToEnd, ::testing::ValuesIn(kFiles),
                         [](const auto& named) { return std::string(named.param.name); });

// A file of notes and empty lines has no saying: no run shows an empty one.
TEST(ReaderEndToEndNotes, NotesOnlyFileHasNoSayings) {
  TempDir dir;
  dir.Write("FRASI.TXT", "; solo note\n\n;altre\r\n");
  const RunResult result = RunInFolder({.folder = dir.Path().string(), .args = {"FRASI.TXT"}});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(dir.Read("FRASI.USS"), "");
}

}  // namespace
}  // namespace mottario::testing
