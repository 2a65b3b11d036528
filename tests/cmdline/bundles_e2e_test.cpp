// Bundled letters and glued values, end to end, with Debian's fortune as the reference where
// it is installed: on the same cookie file, each command line is taken by both programs or
// refused by both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

const char* const kFortune = "/usr/games/fortune";
const char* const kStrfile = "/usr/bin/strfile";

// Two short cookies, one long one, each with a word to search for.
const std::string kCookies =
    "Uno: chi va piano va sano.\n%\n"
    "Due: meglio tardi che mai.\n%\n" +
    std::string("Tre: ") + std::string(200, 'x') + "\n%\n";

struct BundleCase {
  const char* name;
  std::vector<std::string> args;  // before the cookie file's name
  bool taken;
  std::string firstRow = "";  // mottario's first row when taken, where it is known
};

std::vector<BundleCase> BundleCases() {
  return {
      {"ShortAndShowFile", {"-sc"}, true, "(biscotti)"},
      {"ShowFileAndShort", {"-cs"}, true, "(biscotti)"},
      {"SeparateLetters", {"-s", "-c"}, true, "(biscotti)"},
      {"LengthGlued", {"-sn100"}, true},
      {"LengthInTheNextWord", {"-sn", "100"}, true},
      {"LengthGluedAlone", {"-n100", "-l"}, true, "Tre:"},
      {"LettersThenLength", {"-csn", "100"}, true, "(biscotti)"},
      {"PatternGlued", {"-mmeglio"}, true, "(biscotti)"},
      {"IgnoreCaseThenPattern", {"-imMEGLIO"}, true, "(biscotti)"},
      {"IgnoreCaseThenPatternInTheNextWord", {"-im", "UNO"}, true, "(biscotti)"},
      {"UnknownLetterInABundle", {"-sx"}, false},
      {"UnknownLetterAlone", {"-q"}, false},
      {"UnknownLetterAfterShowFile", {"-cq"}, false},
  };
}

class BundlesEndToEnd : public ::testing::TestWithParam<BundleCase> {
 protected:
  void SetUp() override {
    fs::create_directory(dir.Path() / "home");
    dir.Write("biscotti", kCookies);
  }

  // The cookie file is named bare for mottario, which finds it in the working folder, and by
  // its path for fortune, which looks for bare names in its own folders.
  RunResult Run(const std::string& program, std::vector<std::string> args,
                const std::string& file) {
    args.push_back(file);
    RunResult result = RunInFolder({.folder = dir.Path().string(),
                                    .args = args,
                                    .program = program,
                                    .home = dir.File("home"),
                                    .stateHome = dir.File("home/state"),
                                    .env = {{"LANG", "C.UTF-8"}},
                                    .timeoutSeconds = 20});
    EXPECT_FALSE(result.timedOut) << program;
    return result;
  }

  TempDir dir;
};

TEST_P(BundlesEndToEnd, TakenOrRefusedAsByTheCookiePrograms) {
  const BundleCase& c = GetParam();
  const RunResult ours = Run(MottarioBinary(), c.args, "biscotti");
  if (c.taken) {
    EXPECT_EQ(ours.exitCode, 0) << ours.out;
    if (!c.firstRow.empty()) {
      EXPECT_EQ(ours.out.substr(0, c.firstRow.size()), c.firstRow) << ours.out;
    }
  } else {
    EXPECT_EQ(ours.exitCode, 2);
    EXPECT_EQ(ours.out, "");
    EXPECT_EQ(ours.err.substr(0, 29), "ERRORE: Opzione Sconosciuta \"") << ours.err;
  }

  if (!fs::exists(kFortune) || !fs::exists(kStrfile))
    GTEST_SKIP() << "Debian's fortune is not installed: only mottario's side was checked";
  const RunResult index = Run(kStrfile, {}, dir.File("biscotti"));
  ASSERT_EQ(index.exitCode, 0) << index.err;
  // fortune tells of a command line it refuses ("invalid option") and of nothing else on its
  // standard error; its exit status is 1 after a search even when cookies matched.
  const RunResult theirs = Run(kFortune, c.args, dir.File("biscotti"));
  EXPECT_EQ(theirs.err.find("option") == std::string::npos, c.taken) << theirs.err;
  if (c.taken) {
    EXPECT_NE(theirs.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BundlesEndToEnd, ::testing::ValuesIn(BundleCases()),
                         [](const ::testing::TestParamInfo<BundleCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace mottario::testing
