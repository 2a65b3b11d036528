// --daily through the run sequence on the test doubles: the clock's date, the draws handed to
// the random source, the screen read back.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/daily.h"
#include "app/run_sequence.h"
#include "cmdline/command_line.h"
#include "platform_testing/fake_host.h"

namespace mottario::testing {
namespace {

using platform::CalendarDate;

struct DailyOutcome {
  std::vector<std::string> rows;
  std::vector<std::uint32_t> bounds;  // every draw asked of the random source
};

class DailyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("frasi.mot", "Uno (A)\r\nDue (B)\r\nTre (C)\r\nQuattro (D)\r\n");
  }

  DailyOutcome Run(std::optional<CalendarDate> today, std::deque<std::uint32_t> draws = {},
                   std::map<std::string, std::string, std::less<>> environment = {}) {
    FakeHost host;
    host.clock.today = today;
    host.random.values = std::move(draws);
    host.process.currentDirectory = dir.Path().string();
    host.process.environment = std::move(environment);
    host.process.environment["XDG_STATE_HOME"] = dir.File("state");
    cmdline::Options options;
    options.typedName = options.fileName = dir.File("frasi.mot");
    options.daily = true;
    app::RunSequence(host.services, options);
    EXPECT_EQ(host.heap.Used(), 0u);
    return {ScreenRows(host.console), host.random.bounds};
  }

  TempDir dir;
};

TEST_F(DailyRun, TheDaysSayingIsShownAgainWithoutADraw) {
  const CalendarDate day{2026, 12, 22};
  const DailyOutcome first = Run(day, {2});
  EXPECT_EQ(first.rows, std::vector<std::string>{"Tre (C)"});
  EXPECT_EQ(first.bounds, std::vector<std::uint32_t>{4});
  for (int run = 0; run < 2; ++run) {
    const DailyOutcome again = Run(day, {0});
    EXPECT_EQ(again.rows, first.rows);
    EXPECT_TRUE(again.bounds.empty());
  }
  // The next day draws among the three left: the draw that hits the shown saying goes again.
  const DailyOutcome next = Run(CalendarDate{2026, 12, 23}, {2, 3});
  EXPECT_EQ(next.rows, std::vector<std::string>{"Quattro (D)"});
  EXPECT_EQ(Run(CalendarDate{2026, 12, 23}).rows, next.rows);
}

// MOTTARIO_TODAY stands for the clock's date; without any date, each run draws.
TEST_F(DailyRun, TheDateFromTheVariableOrNone) {
  const std::map<std::string, std::string, std::less<>> fake = {
      {std::string(app::kTodayVariable), "2030-06-01"}};
  const DailyOutcome first = Run(CalendarDate{2026, 12, 22}, {0}, fake);
  EXPECT_EQ(first.rows, std::vector<std::string>{"Uno (A)"});
  EXPECT_EQ(Run(std::nullopt, {1}, fake).rows, first.rows);
  EXPECT_EQ(Run(CalendarDate{2026, 12, 22}, {1}).rows, std::vector<std::string>{"Due (B)"});
  EXPECT_EQ(Run(std::nullopt, {2}).rows, std::vector<std::string>{"Tre (C)"});
  EXPECT_EQ(Run(CalendarDate{2026, 12, 22}, {0}).rows, std::vector<std::string>{"Due (B)"});
}

}  // namespace
}  // namespace mottario::testing
