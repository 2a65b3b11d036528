#include "platform/clock.h"

#include <time.h>

#include <cerrno>

#include "platform/console.h"

namespace mottario::platform {
namespace {

void Sleep(int milliseconds) {
  if (milliseconds <= 0)
    return;
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // A signal that interrupts the sleep leaves the rest of the pause in left.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

void HostClock::Pause(int milliseconds) {
  console_.Flush();
  if (sleeps_)
    Sleep(milliseconds);
}

void HostClock::Wait(int milliseconds) {
  console_.Flush();
  Sleep(milliseconds);
}

std::optional<CalendarDate> HostClock::Today() {
  // The time zone as TZ or the system names it now, not as an earlier call found it.
  tzset();
  const time_t now = time(nullptr);
  tm local{};
  if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr)
    return std::nullopt;
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace mottario::platform
