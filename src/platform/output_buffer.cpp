/*
 * Gathers bytes in a fixed array and hands them to posix::WriteAll when the next bytes lack room
 * or a caller asks, with used_ counting those still waiting.
 */
#include "platform/output_buffer.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/posix_io.h"

namespace mottario::platform {

void OutputBuffer::Append(std::string_view bytes) {
  MakeRoom(bytes.size());
  while (!bytes.empty()) {
    if (used_ == kRoom)
      WriteOut();
    // Longer input goes out in pieces: 20000 bytes put into an empty room are copied as 16384,
    // written out, and the other 3616 stay waiting.
    const std::size_t count = std::min(bytes.size(), kRoom - used_);
    std::copy_n(bytes.begin(), count, bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += count;
    bytes.remove_prefix(count);
  }
}

void OutputBuffer::AppendCells(std::span<const Cell> cells, OutputForm form) {
  std::string text;
  for (const Cell& cell : cells) {
    if (cell.ch >= 0x20 && cell.ch < 0x7F && cell.markSize == 0) {
      Append(static_cast<char>(cell.ch));
    } else {
      text.clear();
      AppendCellOutput(text, cell, form);
      Append(text);
    }
  }
}

void OutputBuffer::WriteOut() {
  if (used_ == 0)
    return;
  // After a failure nothing more is written: the output could only come out with a gap in it.
  if (state_ == OutputState::kWritten &&
      !posix::WriteAll(fd_, std::string_view(bytes_.data(), used_)))
    state_ = errno == EPIPE ? OutputState::kReaderQuit : OutputState::kFailed;
  // Reset after a failure too: a room left full would keep Append looping with a count of 0.
  used_ = 0;
}

}  // namespace mottario::platform
