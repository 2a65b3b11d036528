#include "platform/output_buffer.h"

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"
#include "platform/posix_io.h"

namespace mottario::platform {

void OutputBuffer::Append(std::string_view bytes) {
  MakeRoom(bytes.size());
  while (!bytes.empty()) {
    if (used_ == kRoom)
      WriteOut();
    const std::size_t count = std::min(bytes.size(), kRoom - used_);
    std::copy_n(bytes.begin(), count, bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += count;
    bytes.remove_prefix(count);
  }
}

void OutputBuffer::AppendGlyphs(std::span<const Cell> cells) {
  constexpr std::size_t kCellsAtOnce = kRoom / kLongestGlyph;
  while (!cells.empty()) {
    const std::span<const Cell> part = cells.first(std::min(cells.size(), kCellsAtOnce));
    cells = cells.subspan(part.size());
    MakeRoom(part.size() * kLongestGlyph);
    auto out = bytes_.begin() + static_cast<std::ptrdiff_t>(used_);
    for (const Cell& cell : part) {
      // Code page 437 shows 0x20 to 0x7E as ASCII does: the byte is its own glyph.
      if (cell.ch >= 0x20 && cell.ch < 0x7F) {
        *out++ = static_cast<char>(cell.ch);
      } else {
        const std::string_view glyph = Cp437Glyph(cell.ch);
        out = std::copy(glyph.begin(), glyph.end(), out);
      }
    }
    used_ = static_cast<std::size_t>(out - bytes_.begin());
  }
}

void OutputBuffer::WriteOut() {
  if (used_ == 0)
    return;
  // After a failure nothing more is written: the output could only come out with a gap in it.
  if (state_ == OutputState::kWritten &&
      !posix::WriteAll(fd_, std::string_view(bytes_.data(), used_)))
    state_ = errno == EPIPE ? OutputState::kReaderQuit : OutputState::kFailed;
  used_ = 0;
}

}  // namespace mottario::platform
