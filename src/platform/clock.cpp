#include "platform/clock.h"

#include <time.h>

#include <cerrno>

#include "platform/console.h"

namespace mottario::platform {

void HostClock::Pause(int milliseconds) {
  console_.Flush();
  if (milliseconds <= 0)
    return;
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // A signal that interrupts the sleep leaves the rest of the pause in left.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace mottario::platform
