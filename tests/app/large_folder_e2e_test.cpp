// The program's binary over a folder of ten thousand cookie files: every file is read, before
// and after their state files lie beside them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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
  char digits[8];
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

}  // namespace
}  // namespace mottario::testing
