// The real host services, wired for the program's binary: the console back end chosen by
// whether standard output is a terminal, keys from standard input, the terminal given back
// at every end of the program.
#pragma once

#include <memory>

#include "platform/services.h"

namespace mottario::platform {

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

}  // namespace mottario::platform
