// A phrase file without sayings, run by the program's binary: its own message and exit 2 in a
// normal run, nothing marked; the test mode still reports on it.
#include <gtest/gtest.h>

#include <string>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

struct EmptyCase {
  const char* name;
  std::string contents;
};

class NoSayingsEndToEndTest : public ::testing::TestWithParam<EmptyCase> {
 protected:
  RunResult Run(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
    RunResult result = RunInFolder(
        {.folder = dir.Path().string(), .args = std::move(args), .input = std::move(input)});
    ExpectEndedWithMessageOnlyOnError(result);
    return result;
  }
  TempDir dir;
};

TEST_P(NoSayingsEndToEndTest, MessageAndExit2ThenTheReport) {
  dir.Write("vuoto.txt", GetParam().contents);
  const std::string message = "ERRORE: Il File \"vuoto.txt\" Non Contiene Frasi\n";

  const RunResult normal = Run({"vuoto.txt"});
  EXPECT_EQ(normal.exitCode, 2);
  EXPECT_EQ(normal.out, "");
  EXPECT_EQ(normal.err, message);
  EXPECT_FALSE(dir.Exists("vuoto.uso")) << "nothing is kept of the run";
  EXPECT_FALSE(dir.Exists("vuoto.uss")) << "nothing is kept of the run";

  const RunResult test = Run({"vuoto.txt", "/T"}, "\x1b");
  EXPECT_EQ(test.exitCode, 0);
  EXPECT_NE(test.out.find(" Struttura: 0 Frasi (di una o pi\xC3\xB9 linee)\n"), std::string::npos)
      << test.out;
  EXPECT_TRUE(test.out.ends_with("-- Visualizzazione Abortita! " + std::string(50, '-') + "\n"))
      << test.out;

  // The usage file the test mode wrote is left as it is by the next normal run.
  const std::string usage = dir.Exists("vuoto.uso") ? dir.Read("vuoto.uso") : "";
  const RunResult again = Run({"vuoto.txt"});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, message);
  EXPECT_EQ(dir.Exists("vuoto.uso") ? dir.Read("vuoto.uso") : "", usage);
}

INSTANTIATE_TEST_SUITE_P(Files, NoSayingsEndToEndTest,
                         ::testing::Values(EmptyCase{"Empty", ""},
                                           EmptyCase{"AllAfterTheEndMark",
                                                     "\x1A"
                                                     "Dopo la fine. (X)\r\n"}),
                         [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace mottario::testing
