#include "platform/host_keys.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/posix_io.h"
#include "platform/terminal_restore.h"

namespace mottario::platform {
namespace {

// Bytes taken in one read: a whole escape sequence from a terminal, a good piece of a pipe.
constexpr std::size_t kChunk = 256;

}  // namespace

HostKeys::HostKeys(int fd, bool terminal, Console* flushFirst)
    : fd_(fd), flushFirst_(flushFirst), interactive_(terminal) {}

HostKeys::HostKeys(int fd, Console* flushFirst) : HostKeys(fd, isatty(fd) == 1, flushFirst) {}

void HostKeys::EnterKeyMode() {
  if (keyMode_ || !interactive_)
    return;
  keyMode_ = true;
  termios raw{};
  if (!terminal::SaveMode(fd_) || posix::Retry([&] { return tcgetattr(fd_, &raw); }) != 0)
    return;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl-S and Ctrl-Q are keys, not flow control
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter reads as 13, as on DOS
  raw.c_iflag &= ~static_cast<tcflag_t>(INLCR);   // and a line feed as 10
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // all eight bits of every byte
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // each key as it is typed, not whole lines
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // the program echoes what it means to show
  raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl-V and Ctrl-O are keys too
  // ISIG stays: Ctrl-C still interrupts the program.
  raw.c_cc[VMIN] = 1;  // a read waits for one byte; shorter waits are done by poll
  raw.c_cc[VTIME] = 0;
  posix::Retry([&] { return tcsetattr(fd_, TCSANOW, &raw); });
}

bool HostKeys::Fill(int timeoutMs) {
  if (ended_)
    return false;
  if (interactive_ && !posix::WaitForInput(fd_, timeoutMs))
    return false;
  std::uint8_t chunk[kChunk];
  for (;;) {
    const ssize_t n = posix::Retry([&] { return ::read(fd_, chunk, sizeof chunk); });
    if (n > 0) {
      buffer_.Push(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(n)));
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An input left non-blocking by whoever started us: wait for it as for a terminal.
      if (!posix::WaitForInput(fd_, interactive_ ? timeoutMs : -1))
        return false;
      continue;
    }
    ended_ = true;  // the end of the input, or an input that cannot be read
    return false;
  }
}

std::optional<std::uint8_t> HostKeys::ReadByte(int timeoutMs) {
  if (buffer_.Empty()) {
    // Echo off before the output that asks for the key: a key typed as soon as it shows
    // would otherwise be echoed by the terminal at the cursor.
    EnterKeyMode();
    if (flushFirst_ != nullptr)
      flushFirst_->Flush();
    if (!Fill(timeoutMs))
      return std::nullopt;
  }
  return buffer_.Pop();
}

bool HostKeys::ByteWaiting() {
  // Bytes from a pipe are answers to the program's questions, never keys typed ahead.
  if (!interactive_)
    return false;
  if (!buffer_.Empty())
    return true;
  EnterKeyMode();
  return Fill(0);
}

}  // namespace mottario::platform
