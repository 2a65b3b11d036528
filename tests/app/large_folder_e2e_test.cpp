// The program's binary over a folder of ten thousand cookie files: every file is read, before
// and after their state files lie beside them, and every file is in the draw.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

// The number n in five digits.
std::string Numbered(int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", n);
  return digits;
}

class LargeFolderEndToEnd : public ::testing::Test {
 protected:
  // Ten thousand cookie files of one cookie each, "Biscotto n" in "biscotti/b<n>".
  void SetUp() override {
    fs::create_directories(dir.Path() / "biscotti");
    for (int n = 0; n < kFiles; ++n)
      dir.Write("biscotti/b" + Numbered(n), "Biscotto " + Numbered(n) + "\n%\n");
  }

  RunResult Run(std::vector<std::string> args) {
    RunResult result = RunInFolder({.folder = dir.Path().string(),
                                    .args = std::move(args),
                                    .home = dir.File("home"),
                                    .env = {{"XDG_DATA_DIRS", dir.File("no-data")}},
                                    .timeoutSeconds = 120});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.err, "");
    return result;
  }

  // The search's report of the cookie of file n.
  static std::string Found(int n) {
    return "(biscotti/b" + Numbered(n) + ")\n%\nBiscotto " + Numbered(n) + "\n%\n";
  }

  std::size_t StateFilesBeside() const {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "biscotti")) {
      const std::string extension = entry.path().extension().string();
      count += extension == ".uso" || extension == ".uss" ? 1u : 0u;
    }
    return count;
  }

  TempDir dir;
};

// The search reads every file: the first, one past the first four thousand entries and the
// last, before and after a run leaves each file's state files beside it (three entries a file).
TEST_F(LargeFolderEndToEnd, EveryFileIsReadBeforeAndAfterItsStateFilesLieBeside) {
  for (const int n : {0, 4096, kFiles - 1}) {
    const RunResult result = Run({"-m", "Biscotto " + Numbered(n), "biscotti"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Found(n));
  }
  const RunResult first = Run({"biscotti"});
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_NE(first.out.find("Biscotto "), std::string::npos) << first.out;
  EXPECT_EQ(StateFilesBeside(), 2u * kFiles);
  const RunResult last = Run({"-m", "Biscotto " + Numbered(kFiles - 1), "biscotti"});
  EXPECT_EQ(last.exitCode, 0);
  EXPECT_EQ(last.out, Found(kFiles - 1));
}

// Every file takes part in the draw: the listing holds each of them with its one cookie and
// its share of the runs, before and after draws that the folder's summary serves, and the
// cookies drawn are those the listing no longer counts as left.
TEST_F(LargeFolderEndToEnd, EveryFileIsInTheDrawAndListed) {
  std::set<std::string> drawn;
  for (int run = 0; run < 3; ++run) {
    const RunResult result = Run({"biscotti"});
    ASSERT_EQ(result.exitCode, 0);
    const std::string shown = Trimmed(result.out);
    ASSERT_EQ(shown.rfind("Biscotto ", 0), 0u) << shown;
    EXPECT_TRUE(drawn.insert(shown.substr(9)).second) << shown;
  }
  const RunResult list = Run({"-f", "biscotti"});
  ASSERT_EQ(list.exitCode, 0);
  std::istringstream rows(list.out);
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ(row, "  Quota    Frasi  Da Mostrare  File");
  int n = 0;
  for (; std::getline(rows, row); ++n) {
    const std::string number = Numbered(n);
    const char* const left = drawn.contains(number) ? "0" : "1";
    EXPECT_EQ(row, std::string("  0.01%        1            ") + left + "  biscotti/b" + number);
  }
  EXPECT_EQ(n, kFiles);
}

}  // namespace
}  // namespace mottario::testing
