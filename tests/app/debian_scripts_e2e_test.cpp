// Whole cycles of the program's binary over copies of Debian's Russian, Chinese and Italian
// cookie files: every cookie shown once, letter for letter as written (its colour sequences and
// overstrikes aside).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "phrases/cookie_markup.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// What a saying's letters must match: its text without blanks and line ends, and without the
// dashes and parentheses that an author line trades for the other.
std::string Letters(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '-' && c != '(' && c != ')')
      kept += c;
  }
  return kept;
}

// The letters of each cookie of a file that holds some text, its markup read.
std::map<std::string, int> CookieLetters(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::map<std::string, int> cookies;
  std::string cookie;
  const auto finish = [&] {
    if (!cookie.empty())
      ++cookies[cookie];
    cookie.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.find_first_not_of(" \t", 1) == std::string::npos && line.rfind('%', 0) == 0)
      finish();
    else
      cookie += Letters(phrases::ReadCookieMarkup(line).text);
  }
  finish();
  return cookies;
}

struct ScriptCase {
  const char* name;
  const char* path;  // in /usr/share/games/fortunes
  const char* package;
};

class DebianScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(DebianScripts, EveryCookieOnceLetterForLetter) {
  const ScriptCase& c = GetParam();
  const fs::path source = fs::path("/usr/share/games/fortunes") / c.path;
  if (!fs::is_regular_file(source))
    GTEST_SKIP() << "the `" << c.package << "` data package is not installed";
  TempDir dir;
  dir.Write("biscotti", ReadBytes(source));
  std::map<std::string, int> unshown = CookieLetters(dir.File("biscotti"));
  int cookies = 0;
  for (const auto& [letters, count] : unshown)
    cookies += count;
  ASSERT_GT(cookies, 10);

  const RunRequest request = FolderRequest({.folder = dir.Path().string(),
                                            .args = {"biscotti"},
                                            .home = dir.File("home"),
                                            .stateHome = dir.File("state"),
                                            .env = {{"LANG", "C.UTF-8"}}});
  for (int run = 0; run < cookies; ++run) {
    const RunResult result = RunProgram(request);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(result.out.find("\xE2\x86\x90["), std::string::npos) << result.out;  // no "←["
    const auto shown = unshown.find(Letters(result.out));
    ASSERT_TRUE(shown != unshown.end() && shown->second > 0)
        << "run " << run << ": not a cookie of the file, or one shown twice:\n"
        << result.out;
    --shown->second;
  }
  for (const auto& [letters, count] : unshown)
    EXPECT_EQ(count, 0) << letters;
}

INSTANTIATE_TEST_SUITE_P(Files, DebianScripts,
                         ::testing::Values(ScriptCase{"Russian", "ru/2001.04", "fortunes-ru"},
                                           ScriptCase{"ChineseSongWithColours", "song100",
                                                      "fortunes-zh"},
                                           ScriptCase{"ItalianAdams", "it/adams", "fortunes-it"},
                                           ScriptCase{"ItalianJackfr", "it/jackfr", "fortunes-it"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mottario::testing
