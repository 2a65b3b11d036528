// The console back end for an output that is no terminal (a pipe, a file): plain text of what
// a person would read on the screen, each row once, without colours or escape sequences.
#pragma once

#include <string>

#include "platform/console.h"

namespace mottario::platform {

inline constexpr int kPlainRows = 25;

class PlainConsole : public ConsoleBackend {
 public:
  explicit PlainConsole(int outputFd) : outputFd_(outputFd) {}
  ~PlainConsole() override;
  PlainConsole(const PlainConsole&) = delete;
  PlainConsole& operator=(const PlainConsole&) = delete;

  // A row that leaves the top of the screen is final: it is written out.
  void ScrolledUp(std::span<const Cell> lostRow, std::uint8_t fillAttr) override;
  void Flush() override;
  // The rows still on the screen, up to the last one that holds a character.
  void Finish(const Console& screen) override;

 private:
  void AppendRow(std::span<const Cell> row);
  void WriteOut();

  int outputFd_;
  std::string buffer_;
  bool finished_ = false;
};

}  // namespace mottario::platform
