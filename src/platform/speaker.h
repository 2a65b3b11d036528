// The speaker's tones; their lengths are pauses of the clock.
#pragma once

namespace mottario::platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void StartTone(int hertz) = 0;
  virtual void StopTone() = 0;
};

}  // namespace mottario::platform
