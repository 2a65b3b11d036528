// The program's pauses: real waits in milliseconds, with everything written so far shown first.
#pragma once

namespace mottario::platform {

class Console;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Pause(int milliseconds) = 0;
};

// The host's clock: flushes the console, then sleeps for the whole pause.
class HostClock : public Clock {
 public:
  explicit HostClock(Console& console) : console_(console) {}
  void Pause(int milliseconds) override;

 private:
  Console& console_;
};

}  // namespace mottario::platform
