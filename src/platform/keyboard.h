// The keyboard: keys as a character and, for cursor and function keys, a 0 followed by the
// PC scan code; a number typed as a line with echo.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/bounded_string.h"
#include "platform/byte_queue.h"

namespace mottario::platform {

class Console;

inline constexpr std::uint8_t kEscape = 27;

// A key as the PC reports it: its character, and its scan code when the character is 0 (a
// cursor or function key); extended is 0 for every other key.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t extended = 0;
};

// How a line entry ended.
enum class LineEnd {
  kEnter,
  kCancelled,   // by Escape: the line is empty
  kEndOfInput,  // the input ended first: the line is empty
};

// Where key bytes come from: a terminal in raw mode, a pipe, or a test script.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte; waits at most timeoutMs (-1: as long as it takes). Nothing at the end of
  // the input or when the time runs out.
  virtual std::optional<std::uint8_t> ReadByte(int timeoutMs) = 0;
  // Whether a byte typed ahead is waiting, without waiting.
  virtual bool ByteWaiting() = 0;
  // Whether a lone Escape must be told from a sequence by a short wait (a terminal), or the
  // bytes are all there already (a pipe, a script).
  virtual bool Interactive() const = 0;
};

class Keyboard {
 public:
  explicit Keyboard(ByteSource& source) : source_(source) {}

  // Whether a key is waiting to be read.
  bool KeyWaiting();
  // The next key's character; a cursor or function key reads as 0 and its scan code comes
  // with the next call. The end of the input reads as Escape.
  std::uint8_t ReadKey();
  // The next key whole: its character and, after a 0, the scan code that follows it.
  Key ReadKeyPair();
  // A line typed with echo through the console: Backspace (8 or 127) takes back the last
  // character, Enter (13 or 10) ends the line and moves the console to the next line, Escape
  // gives the entry up and leaves the cursor where it is.
  LineEnd ReadLine(Console& echo, String255& line);

 private:
  // The next key byte, nothing at the end of the input.
  std::optional<std::uint8_t> NextKey();
  std::optional<std::uint8_t> NextByte(int timeoutMs);
  // After an Escape byte: the key it begins, into pending_.
  void DecodeEscape();
  void DecodeControlSequence();
  void DecodeShiftThree();
  // What was read of a sequence that turned out to be none: Escape, then each byte as a key.
  void GiveBack(std::uint8_t introducer, std::string_view read, std::optional<std::uint8_t> next);

  ByteSource& source_;
  ByteQueue pending_;                       // decoded key bytes not yet handed out
  std::optional<std::uint8_t> pushedBack_;  // a raw byte read ahead by the decoder
  bool ended_ = false;
};

// Scan codes of the keys that terminals send as escape sequences.
namespace scan {
inline constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79,
                              kPageUp = 73, kPageDown = 81, kInsert = 82, kDelete = 83, kF1 = 59,
                              kF10 = 68;
}  // namespace scan

}  // namespace mottario::platform
