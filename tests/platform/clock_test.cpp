#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/console.h"

namespace mottario::platform {
namespace {

// Sets TZ for the scope, and puts back what was there.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      saved_ = old;
    setenv("TZ", zone, 1);
  }
  ~ZoneScope() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

std::optional<CalendarDate> TodayIn(const char* zone) {
  const ZoneScope scope(zone);
  Console console(25);
  HostClock clock(console, true);
  return clock.Today();
}

// Counts the flushes of the console's output.
struct FlushCounter : ConsoleBackend {
  void Flush() override { ++flushes; }
  int flushes = 0;
};

// With the output not a terminal nobody watches the screen: a pause of an hour shows what was
// written and returns at once, where a sleeping clock would hold the test past its time limit.
TEST(HostClockPause, WithoutATerminalShowsTheOutputAndDoesNotSleep) {
  FlushCounter backend;
  Console console(25, &backend);
  HostClock clock(console, false);
  clock.Pause(3'600'000);
  EXPECT_EQ(backend.flushes, 1);
}

// A wait the user asked for is made whatever the output: the output is shown, then the clock
// sleeps at least as long as asked (it may only take longer, never less).
TEST(HostClockWait, SleepsWithoutATerminalToo) {
  FlushCounter backend;
  Console console(25, &backend);
  HostClock clock(console, false);
  const auto start = std::chrono::steady_clock::now();
  clock.Wait(50);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(backend.flushes, 1);
}

CalendarDate DateOf(time_t when, long offsetSeconds) {
  const time_t shifted = when + offsetSeconds;
  tm utc{};
  gmtime_r(&shifted, &utc);
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday};
}

// The date of the local time zone, read again at every call: 26 hours apart, the zones at the
// two ends of the world never share a date. Compared with the date the test works out itself
// from the same instant, where no day ended between the two readings.
TEST(HostClockToday, TheDateOfTheLocalTimeZone) {
  struct Zone {
    const char* tz;
    long offsetSeconds;  // east of UTC
  };
  for (const Zone zone : {Zone{"UTC0", 0}, Zone{"<+14>-14", 14 * 3600},
                          Zone{"<-12>+12", -12 * 3600}, Zone{"<+0530>-5:30", 5 * 3600 + 1800}}) {
    for (int attempt = 0;; ++attempt) {
      const time_t before = time(nullptr);
      const std::optional<CalendarDate> today = TodayIn(zone.tz);
      const time_t after = time(nullptr);
      ASSERT_TRUE(today) << zone.tz;
      if (DateOf(before, zone.offsetSeconds) != DateOf(after, zone.offsetSeconds) && attempt == 0)
        continue;  // midnight in that zone fell between the readings: once more
      EXPECT_EQ(*today, DateOf(after, zone.offsetSeconds)) << zone.tz;
      break;
    }
  }
  EXPECT_NE(TodayIn("<+14>-14"), TodayIn("<-12>+12"));
}

}  // namespace
}  // namespace mottario::platform
