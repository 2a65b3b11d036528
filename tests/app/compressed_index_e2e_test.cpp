// The binary run on compressed phrase files: the index of places in the bit stream (.UCS)
// that the first run makes, the warm runs that go to their saying through it, and old
// collections whose usage file came without one.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSayings = 40;
constexpr std::size_t kUsageHeaderSize = 16;

// kSayings sayings, every third of two lines, each telling its number.
std::string Sayings() {
  std::string text = ";sayings to pack\r\n\r\n";
  for (int k = 1; k <= kSayings; ++k) {
    text += "Detto " + std::to_string(k);
    if (k % 3 == 0)
      text += "\r\n^e la sua seconda riga";
    text += " (Autore " + std::to_string(k) + ")\r\n";
  }
  return text;
}

// The sayings of a test-mode report that pages through all of them: the lines between each
// "--- Frase k" separator and the next one (or the report's end).
std::vector<std::string> SayingsOfTheReport(const std::string& out) {
  const std::string separator = "--- Frase ";
  const std::string end = "-- Visualizzazione Completata";
  std::vector<std::string> sayings;
  std::size_t at = out.find(separator);
  while (at != std::string::npos) {
    const std::size_t start = out.find('\n', at);
    if (start == std::string::npos)
      break;
    std::size_t next = out.find(separator, start);
    const std::size_t stop = next == std::string::npos ? out.find(end, start) : next;
    sayings.push_back(
        out.substr(start + 1, stop == std::string::npos ? std::string::npos : stop - start - 1));
    at = next;
  }
  return sayings;
}

int MarksIn(const std::string& usage) {
  int marks = 0;
  for (std::size_t i = kUsageHeaderSize; i < usage.size(); ++i)
    marks += std::popcount(static_cast<unsigned char>(usage[i]));
  return marks;
}

class CompressedIndexEndToEnd : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir.Write("frasi.txt", Sayings());
    RunRequest pack;
    pack.program = BuildDir() + "/mottario-pack";
    pack.args = {GetParam(), dir.File("frasi.txt"), dir.File("FRASI.CMP")};
    const RunResult packed = RunProgram(pack);
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
    fs::remove(dir.Path() / "frasi.txt");
  }

  RunResult Run(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
    RunRequest request;
    request.program = MottarioBinary();
    request.args = std::move(args);
    request.workingDir = dir.Path().string();
    request.input = std::move(input);
    RunResult result = RunProgram(request);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    return result;
  }

  std::set<std::string> Entries() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  TempDir dir;
};

// kSayings runs show every saying once, whole and as the test mode shows it; the first run
// makes the index, 8 bytes for each saying, and no text index is ever written.
TEST_P(CompressedIndexEndToEnd, EveryRunShowsAWholeSayingThroughTheIndex) {
  std::set<std::string> shown;
  for (int run = 1; run <= kSayings; ++run) {
    shown.insert(Run({"FRASI.CMP"}).out);
    if (run == 1) {
      ASSERT_TRUE(dir.Exists("FRASI.UCS"));
      EXPECT_EQ(dir.Read("FRASI.UCS").size(), 8u * kSayings);
    }
  }
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(kSayings));
  const std::string report = Run({"FRASI.CMP", "/T"}, std::string(kSayings + 5, ' ')).out;
  const std::vector<std::string> paged = SayingsOfTheReport(report);
  ASSERT_EQ(paged.size(), static_cast<std::size_t>(kSayings)) << report;
  EXPECT_EQ(shown, std::set<std::string>(paged.begin(), paged.end()));
  EXPECT_EQ(shown.count("Detto 3\ne la sua seconda riga (Autore 3)\n"), 1u);
  EXPECT_EQ(dir.Read("FRASI.UCS").size(), 8u * kSayings);
  EXPECT_EQ(Entries(), (std::set<std::string>{"FRASI.CMP", "FRASI.UCS", "FRASI.USO"}));
}

// An old collection: its usage file and no index. The next run makes the index and keeps the
// usage file's name, header and marks, adding its own; a text index there is left alone.
TEST_P(CompressedIndexEndToEnd, OldCollectionKeepsItsUsageFile) {
  for (int run = 0; run < 5; ++run)
    Run({"FRASI.CMP"});
  const std::string usage = dir.Read("FRASI.USO");
  fs::remove(dir.Path() / "FRASI.UCS");
  dir.Write("FRASI.USS", "old text index");

  const std::string saying = Run({"FRASI.CMP"}).out;
  EXPECT_NE(saying.find("(Autore "), std::string::npos);
  EXPECT_EQ(Entries(), (std::set<std::string>{"FRASI.CMP", "FRASI.UCS", "FRASI.USO", "FRASI.USS"}));
  EXPECT_EQ(dir.Read("FRASI.UCS").size(), 8u * kSayings);
  EXPECT_EQ(dir.Read("FRASI.USS"), "old text index");
  const std::string after = dir.Read("FRASI.USO");
  ASSERT_EQ(after.size(), usage.size());
  EXPECT_EQ(after.substr(0, kUsageHeaderSize), usage.substr(0, kUsageHeaderSize));
  EXPECT_EQ(MarksIn(after), MarksIn(usage) + 1);
  for (std::size_t i = kUsageHeaderSize; i < usage.size(); ++i)
    EXPECT_EQ(after[i] & usage[i], usage[i]) << i;  // the old marks are kept
}

// A damaged index is found and made again in the same run, which still shows a whole saying.
TEST_P(CompressedIndexEndToEnd, DamagedIndexIsMadeAgain) {
  Run({"FRASI.CMP"});
  const std::string whole = dir.Read("FRASI.UCS");
  for (const std::string& damaged :
       {std::string(), whole.substr(0, whole.size() - 8), std::string(whole.size(), '\xFF')}) {
    dir.Write("FRASI.UCS", damaged);
    const std::string saying = Run({"FRASI.CMP"}).out;
    EXPECT_EQ(saying.rfind("Detto ", 0), 0u) << saying;
    EXPECT_NE(saying.find("(Autore "), std::string::npos) << saying;
    EXPECT_EQ(dir.Read("FRASI.UCS"), whole);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, CompressedIndexEndToEnd, ::testing::Values("-0", "-1"),
                         [](const auto& named) {
                           return std::string("Method") + (named.param[1] == '0' ? "0" : "1");
                         });

}  // namespace
}  // namespace mottario::testing
