// The program's binary over a folder whose summary it keeps in the state folder: a member
// changed, run alone, removed or added, and a damaged summary, each seen by the next run, with
// no saying lost or shown twice in a cycle; and each file's share in the listing, beside
// Debian's fortune where it is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

class SummaryEndToEnd : public ::testing::Test {
 protected:
  // Three cookie files of 1, 2 and 3 cookies.
  void SetUp() override {
    fs::create_directories(dir.Path() / "mazzo");
    dir.Write("mazzo/uno", "Uno a\n%\n");
    dir.Write("mazzo/due", "Due a\n%\nDue b\n%\n");
    dir.Write("mazzo/tre", "Tre a\n%\nTre b\n%\nTre c\n%\n");
  }

  RunResult Run(std::vector<std::string> args) {
    RunResult result = RunInFolder({.folder = dir.Path().string(),
                                    .args = std::move(args),
                                    .home = dir.File("home"),
                                    .env = {{"XDG_DATA_DIRS", dir.File("no-data")}}});
    ExpectEndedWithMessageOnlyOnError(result);
    return result;
  }
  std::string Shown(std::vector<std::string> args) {
    const RunResult result = Run(std::move(args));
    EXPECT_EQ(result.exitCode, 0) << result.out;
    return Trimmed(result.out);
  }
  std::string Listed() { return Trimmed(Run({"-f", "mazzo"}).out); }

  // The summaries in the state folder.
  std::vector<fs::path> Summaries() const {
    std::vector<fs::path> found;
    const fs::path state = dir.Path() / "home/.local/state/mottario";
    if (fs::exists(state)) {
      for (const auto& entry : fs::directory_iterator(state)) {
        if (entry.path().extension() == ".usc")
          found.push_back(entry.path());
      }
    }
    return found;
  }

  // Runs of the folder until every saying not yet seen of the cycle has been shown: each is
  // new, and together with seen they are all.
  void FinishCycle(std::set<std::string> seen, const std::set<std::string>& all) {
    while (seen.size() < all.size()) {
      const std::string shown = Shown({"mazzo"});
      ASSERT_TRUE(all.contains(shown)) << shown;
      ASSERT_TRUE(seen.insert(shown).second) << "shown twice in a cycle: " << shown;
    }
  }

  TempDir dir;
};

const std::set<std::string> kAll = {"Uno a", "Due a", "Due b", "Tre a", "Tre b", "Tre c"};

// A row of the listing: the share, the sayings, those left, the name.
std::string Row(const std::string& share, int count, int unshown, const std::string& name) {
  const auto field = [](const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
  };
  return field(share, 6) + "% " + field(std::to_string(count), 8) + " " +
         field(std::to_string(unshown), 12) + "  " + name;
}

// One summary for the folder, beside no phrase file; a run of a member alone between runs of
// the folder is seen by the next run of the folder (its count of unshown sayings), and the
// cycle goes on without a saying shown twice.
TEST_F(SummaryEndToEnd, MemberRunAloneInBetweenIsSeen) {
  std::set<std::string> seen{Shown({"mazzo"})};
  ASSERT_EQ(Summaries().size(), 1u);
  for (const auto& entry : fs::directory_iterator(dir.Path() / "mazzo"))
    EXPECT_NE(entry.path().extension(), ".usc");
  for (int run = 0; run < 2; ++run) {
    const std::string alone = Shown({"mazzo/tre"});
    ASSERT_TRUE(seen.insert(alone).second) << "shown twice: " << alone;
  }
  const int treLeft =
      3 - static_cast<int>(seen.count("Tre a") + seen.count("Tre b") + seen.count("Tre c"));
  const std::string listed = Listed();
  EXPECT_NE(listed.find(Row("50.00", 3, treLeft, "mazzo/tre")), std::string::npos) << listed;
  FinishCycle(seen, kAll);
}

// A member changed since the summary was written is counted again: its new cookies are listed
// and drawn, and the cycle ends with them.
TEST_F(SummaryEndToEnd, ChangedMemberIsCountedAgain) {
  // The listing writes the summary as a draw does, and marks nothing.
  EXPECT_NE(Listed().find(Row("33.33", 2, 2, "mazzo/due")), std::string::npos);
  ASSERT_EQ(Summaries().size(), 1u);
  dir.Write("mazzo/due", "Dx\n%\nDy\n%\nDz\n%\n");
  const std::string listed = Listed();
  EXPECT_NE(listed.find(Row("42.86", 3, 3, "mazzo/due")), std::string::npos) << listed;
  FinishCycle({}, {"Uno a", "Tre a", "Tre b", "Tre c", "Dx", "Dy", "Dz"});
}

// A member removed is left out, one added is counted; the cycle holds exactly the sayings of
// the files there now, none twice.
TEST_F(SummaryEndToEnd, MemberRemovedOrAdded) {
  std::set<std::string> seen{Shown({"mazzo"})};
  fs::remove(dir.Path() / "mazzo/uno");
  dir.Write("mazzo/quattro", "Quattro a\n%\n");
  EXPECT_EQ(Listed().find("mazzo/uno"), std::string::npos);
  EXPECT_NE(Listed().find(Row("16.67", 1, 1, "mazzo/quattro")), std::string::npos) << Listed();
  std::set<std::string> all = {"Due a", "Due b", "Tre a", "Tre b", "Tre c", "Quattro a"};
  seen.erase("Uno a");
  FinishCycle(seen, all);
}

struct SummaryDamage {
  const char* name;
  void (*apply)(const fs::path&);
};

class DamagedSummaryEndToEnd : public SummaryEndToEnd,
                               public ::testing::WithParamInterface<SummaryDamage> {};

// A summary cut short, emptied, with a byte changed, or replaced by any other file, is
// ignored: the run counts the files as a first run does, no saying is lost or shown twice, and
// the summary is written whole again.
TEST_P(DamagedSummaryEndToEnd, IgnoredAndWrittenAgain) {
  std::set<std::string> seen{Shown({"mazzo"}), Shown({"mazzo"})};
  ASSERT_EQ(seen.size(), 2u);
  const std::vector<fs::path> summaries = Summaries();
  ASSERT_EQ(summaries.size(), 1u);
  const std::uintmax_t wholeSize = fs::file_size(summaries.front());
  GetParam().apply(summaries.front());
  // Every file counted, and the marks of the two runs kept.
  const auto left = [&](const std::string& stem, int count) {
    int shown = 0;
    for (const std::string& saying : seen)
      shown += saying.starts_with(stem) ? 1 : 0;
    return count - shown;
  };
  EXPECT_EQ(Listed(), "  Quota    Frasi  Da Mostrare  File\n" +
                          Row("33.33", 2, left("Due", 2), "mazzo/due") + "\n" +
                          Row("50.00", 3, left("Tre", 3), "mazzo/tre") + "\n" +
                          Row("16.67", 1, left("Uno", 1), "mazzo/uno"));
  FinishCycle(seen, kAll);
  EXPECT_EQ(fs::file_size(summaries.front()), wholeSize);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedSummaryEndToEnd,
    ::testing::Values(
        SummaryDamage{"CutShort",
                      [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
        SummaryDamage{"Empty", [](const fs::path& p) { fs::resize_file(p, 0); }},
        SummaryDamage{"ByteChanged",
                      [](const fs::path& p) {
                        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
                        f.seekp(static_cast<std::streamoff>(fs::file_size(p) / 2));
                        f.put('\x7f');
                      }},
        SummaryDamage{"OtherFile",
                      [](const fs::path& p) {
                        std::ofstream(p, std::ios::binary | std::ios::trunc) << "Uno a\n%\n";
                      }}),
    [](const ::testing::TestParamInfo<SummaryDamage>& param) {
      return std::string(param.param.name);
    });

// A run refused for a name without sayings writes no summary: a draw and a listing alike.
TEST_F(SummaryEndToEnd, RefusedRunWritesNoSummary) {
  fs::create_directories(dir.Path() / "vuota");
  dir.Write("vuota/note", "Non un biscotto.\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"mazzo", "vuota"},
                                               std::vector<std::string>{"-f", "mazzo", "vuota"}}) {
    const RunResult refused = Run(args);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "ERRORE: La Cartella \"vuota\" Non Contiene Frasi\n");
    EXPECT_TRUE(Summaries().empty());
  }
}

// A symbolic link under the summary's name is never written through: the file it leads to
// stays as it was, and the runs go on without a summary, every saying once a cycle.
TEST_F(SummaryEndToEnd, NoSummaryIsWrittenThroughASymbolicLink) {
  std::set<std::string> seen{Shown({"mazzo"})};
  const std::vector<fs::path> summaries = Summaries();
  ASSERT_EQ(summaries.size(), 1u);
  dir.Write("altrove", "non un riassunto");
  fs::remove(summaries.front());
  fs::create_symlink(dir.File("altrove"), summaries.front());
  FinishCycle(seen, kAll);
  EXPECT_EQ(dir.Read("altrove"), "non un riassunto");
  EXPECT_TRUE(fs::is_symlink(summaries.front()));
}

// Each file's percent of the runs, within a folder and beside a share given to another
// entry: a share's percent split among its files by their sayings, as fortune shows it.
TEST_F(SummaryEndToEnd, ListingShowsEachFilesShare) {
  fs::create_directories(dir.Path() / "altro");
  dir.Write("altro/solo", "Solo\n%\n");
  EXPECT_EQ(Listed(),
            "  Quota    Frasi  Da Mostrare  File\n"
            " 33.33%        2            2  mazzo/due\n"
            " 50.00%        3            3  mazzo/tre\n"
            " 16.67%        1            1  mazzo/uno");
  EXPECT_EQ(Trimmed(Run({"-f", "60%", "mazzo", "altro"}).out),
            "  Quota    Frasi  Da Mostrare  File\n"
            " 20.00%        2            2  mazzo/due\n"
            " 30.00%        3            3  mazzo/tre\n"
            " 10.00%        1            1  mazzo/uno\n"
            " 40.00%        1            1  altro/solo");

  const char* const fortune = "/usr/games/fortune";
  const char* const strfile = "/usr/bin/strfile";
  if (!fs::exists(fortune) || !fs::exists(strfile))
    GTEST_SKIP() << "Debian's fortune is not installed: only mottario's side was checked";
  for (const char* file : {"mazzo/uno", "mazzo/due", "mazzo/tre", "altro/solo"})
    ASSERT_EQ(RunInFolder({.folder = dir.Path().string(),
                           .args = {"-s", dir.File(file)},
                           .program = strfile,
                           .home = dir.File("home")})
                  .exitCode,
              0);
  const RunResult theirs = RunInFolder({.folder = dir.Path().string(),
                                        .args = {"-f", dir.File("mazzo"), dir.File("altro")},
                                        .program = fortune,
                                        .home = dir.File("home")});
  // fortune lists on its standard error: each folder's percent, then each file's.
  for (const char* row : {"    28.57% due", "    42.86% tre", "    14.29% uno", "    14.29% solo"})
    EXPECT_NE(theirs.err.find(row), std::string::npos) << row << "\n" << theirs.err;
  EXPECT_EQ(Trimmed(Run({"-f", "mazzo", "altro"}).out),
            "  Quota    Frasi  Da Mostrare  File\n"
            " 28.57%        2            2  mazzo/due\n"
            " 42.86%        3            3  mazzo/tre\n"
            " 14.29%        1            1  mazzo/uno\n"
            " 14.29%        1            1  altro/solo");
}

}  // namespace
}  // namespace mottario::testing
