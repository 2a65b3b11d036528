// The program's pauses: real waits in milliseconds, with everything written so far shown first;
// and the local calendar date.
#pragma once

#include <optional>

namespace mottario::platform {

class Console;

// A day of the calendar: year, month 1 to 12, day 1 to 31.
struct CalendarDate {
  int year = 1;
  int month = 1;
  int day = 1;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Pause(int milliseconds) = 0;
  // A wait that the user asked for, after the text is out: a pause made whatever the output
  // is, since the user reads it where the output goes. By default as Pause.
  virtual void Wait(int milliseconds) { Pause(milliseconds); }
  // Today's date in local time; nothing when the clock knows no date (this default).
  virtual std::optional<CalendarDate> Today() { return std::nullopt; }
};

// The host's clock: flushes the console, then sleeps for the whole pause; the date from the
// system's time and time zone. A pause lets a person see the screen (the help screen) or times
// a tone of the speaker, which sounds on a terminal only: with the output going to a pipe or a
// file there is nobody to wait for, and the clock does not sleep. A wait asked for sleeps
// whatever the output.
class HostClock : public Clock {
 public:
  HostClock(Console& console, bool outputIsTerminal)
      : console_(console), sleeps_(outputIsTerminal) {}
  void Pause(int milliseconds) override;
  void Wait(int milliseconds) override;
  std::optional<CalendarDate> Today() override;

 private:
  Console& console_;
  bool sleeps_;
};

}  // namespace mottario::platform
