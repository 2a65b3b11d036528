// Output gathered in a room of fixed size and handed to a file descriptor in one write; the
// first failed write ends all writing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console.h"

namespace mottario::platform {

class OutputBuffer {
 public:
  // What is gathered goes out when the room is full, or before a flush.
  static constexpr std::size_t kRoom = std::size_t{1} << 14;

  explicit OutputBuffer(int fd) : fd_(fd) {}

  // Room for count more bytes, so that what belongs together goes out in one write: what is
  // gathered goes out first where the room lacks.
  void MakeRoom(std::size_t count) {
    if (kRoom - used_ < count)
      WriteOut();
  }
  // Bytes that fit in the room go out in one write.
  void Append(std::string_view bytes);
  void Append(char byte) {
    if (used_ == kRoom)
      WriteOut();
    bytes_[used_++] = byte;
  }
  // Each cell's cluster in the form (nothing for a continuation cell).
  void AppendCells(std::span<const Cell> cells, OutputForm form);
  // Everything gathered goes out now.
  void WriteOut();
  // The first failure of a write; kWritten while there is none.
  OutputState State() const { return state_; }

 private:
  int fd_;
  OutputState state_ = OutputState::kWritten;
  std::size_t used_ = 0;
  std::array<char, kRoom> bytes_;  // filled as used: no cost for the room left over
};

}  // namespace mottario::platform
