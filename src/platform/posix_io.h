// System calls as the platform layer makes them: one place retries a call that a signal cut
// short, and one writes a whole buffer out.
#pragma once

#include <cerrno>
#include <string_view>

namespace mottario::platform::posix {

template <typename Call>
auto Retry(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR)
      return result;
  }
}

// Writes every byte, waiting while the output is full; false when the output is gone.
bool WriteAll(int fd, std::string_view bytes);

// Whether fd has input within timeoutMs (-1: as long as it takes).
bool WaitForInput(int fd, int timeoutMs);

}  // namespace mottario::platform::posix
