/*
 * Both helpers may block on one descriptor: WriteAll carries on after partial writes, and
 * WaitForInput measures its waits against one fixed deadline.
 */
#include "platform/posix_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace mottario::platform::posix {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = Retry([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output left non-blocking by someone else: wait until it takes more.
      pollfd ready{fd, POLLOUT, 0};
      // A hang-up or error ends this wait too; the next write then fails and the result is false.
      if (Retry([&] { return ::poll(&ready, 1, -1); }) < 0)
        return false;
      continue;
    }
    return false;
  }
  return true;
}

bool WaitForInput(int fd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int wait = timeoutMs;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // Held at 0 once the deadline has passed, since a negative wait makes poll block without
      // limit.
      wait = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    pollfd ready{fd, POLLIN, 0};
    // Not through Retry, which would start the full wait again: of 500 ms, a signal after 200
    // leaves about 300.
    const int n = ::poll(&ready, 1, wait);
    if (n > 0)
      return true;  // input, or its end, which a read then reports
    if (n == 0 || errno != EINTR)
      return false;
  }
}

}  // namespace mottario::platform::posix
