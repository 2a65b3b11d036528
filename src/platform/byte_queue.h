// Bytes handed out in the order they came, which take no heap while there are only a few.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mottario::platform {

class ByteQueue {
 public:
  bool Empty() const { return head_ == bytes_.size(); }
  void Push(std::uint8_t b) {
    Reuse();
    bytes_.push_back(static_cast<char>(b));
  }
  void Push(std::span<const std::uint8_t> bytes) {
    Reuse();
    for (std::uint8_t b : bytes)
      bytes_.push_back(static_cast<char>(b));
  }
  // Not when Empty.
  std::uint8_t Pop() { return static_cast<std::uint8_t>(bytes_[head_++]); }

 private:
  // Once everything is handed out, the room starts over.
  void Reuse() {
    if (Empty()) {
      bytes_.clear();
      head_ = 0;
    }
  }

  std::string bytes_;  // short ones in place
  std::size_t head_ = 0;
};

}  // namespace mottario::platform
