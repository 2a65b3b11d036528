// Key bytes from standard input: a terminal in raw mode (from the first key read to the end
// of the program), or a pipe or file whose bytes are answers read in turn.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/byte_queue.h"
#include "platform/keyboard.h"

namespace mottario::platform {

class Console;

class HostKeys : public ByteSource {
 public:
  // terminal: whether fd is a terminal (isatty); flushFirst: the console whose output is
  // written out before every read (may be null).
  HostKeys(int fd, bool terminal, Console* flushFirst);
  // The same, fd asked whether it is a terminal.
  HostKeys(int fd, Console* flushFirst);

  std::optional<std::uint8_t> ReadByte(int timeoutMs) override;
  bool ByteWaiting() override;
  bool Interactive() const override { return interactive_; }

 private:
  void EnterKeyMode();
  // Reads what is there within timeoutMs; false when nothing came.
  bool Fill(int timeoutMs);

  int fd_;
  Console* flushFirst_;
  bool interactive_;
  bool keyMode_ = false;
  bool ended_ = false;
  ByteQueue buffer_;
};

}  // namespace mottario::platform
