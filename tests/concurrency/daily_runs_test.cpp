// Runs of --daily started side by side on a new day: they take turns with the usage table,
// and every one of them shows the saying the first one drew.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "concurrency/child_runs.h"
#include "platform_testing/fake_host.h"

namespace mottario::testing {
namespace {

// Sets an environment variable of the test process, which the runs it starts inherit, for the
// scope; what was there before is put back.
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
      saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentScope() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

int CountMarks(const std::string& usage) {
  int marks = 0;
  for (std::size_t i = 16; i < usage.size(); ++i)
    marks += std::popcount(static_cast<unsigned>(static_cast<std::uint8_t>(usage[i])));
  return marks;
}

// What each of the runs started at once on that day showed.
std::vector<std::string> RunsAtOnce(const TempDir& dir, const std::string& day, int count) {
  const EnvironmentScope today("MOTTARIO_TODAY", day);
  std::vector<ChildRun> runs;
  for (int i = 0; i < count; ++i) {
    runs.push_back(StartMottario(dir.Path().string(), {"--daily", "F.MOT"},
                                 dir.File("out" + std::to_string(i))));
  }
  std::vector<std::string> shown;
  for (int i = 0; i < count; ++i) {
    const ChildEnd end = WaitForChild(runs[static_cast<std::size_t>(i)]);
    EXPECT_EQ(end.exitCode, 0) << "run " << i << ", signal " << end.signal;
    shown.push_back(dir.Read("out" + std::to_string(i)));
  }
  return shown;
}

TEST(DailyRuns, StartedTogetherOnANewDayShowOneSaying) {
  std::string text;
  for (int k = 1; k <= 16; ++k)
    text += "Detto numero " + std::to_string(k) + ". (Autore)\r\n";
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    dir.Write("F.MOT", text);
    const EnvironmentScope state("XDG_STATE_HOME", dir.File("state"));
    std::set<std::string> days;
    for (const char* day : {"2026-12-22", "2026-12-23"}) {
      const std::vector<std::string> shown = RunsAtOnce(dir, day, 12);
      const std::set<std::string> different(shown.begin(), shown.end());
      EXPECT_EQ(different.size(), 1u) << day;
      EXPECT_TRUE(shown.front().starts_with("Detto numero ")) << shown.front();
      days.insert(shown.front());
      EXPECT_EQ(CountMarks(dir.Read("F.USO")), static_cast<int>(days.size())) << day;
    }
    EXPECT_EQ(days.size(), 2u);
    if (::testing::Test::HasFailure())
      break;
  }
}

}  // namespace
}  // namespace mottario::testing
