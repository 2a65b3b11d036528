// The real host services, wired for the program's binary: the console back end chosen by
// whether standard output is a terminal, keys from standard input, the terminal given back
// at every end of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/services.h"

namespace mottario::platform {

// Far above anything the program asks for; the low-memory paths are reached by tests alone.
inline constexpr std::size_t kHostHeapBudget = std::size_t{256} << 20;

class HostPlatform {
 public:
  HostPlatform();
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Services& Get();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The running process alone, for a program that needs none of the other services.
std::unique_ptr<Process> MakeHostProcess();

// A seed that differs from run to run: the clock to the nanosecond, mixed with the process.
std::uint64_t StartUpSeed();

}  // namespace mottario::platform
