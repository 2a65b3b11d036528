// The speaker's tones and the program's fixed waits.
#pragma once

namespace mottario::platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void StartTone(int hertz) = 0;
  virtual void StopTone() = 0;
  virtual void Wait(int milliseconds) = 0;
};

}  // namespace mottario::platform
