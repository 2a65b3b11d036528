// The console back end for a terminal: every change of the screen model as ECMA-48 sequences
// and code page 437 glyphs in UTF-8, gathered in a buffer and written out in one piece.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace mottario::platform {

class TerminalConsole : public ConsoleBackend {
 public:
  // outputFd: the terminal's display; answerFd: where the terminal's answer to the cursor
  // query arrives (-1: nowhere, the query then has no answer); rows: the screen's rows.
  TerminalConsole(int outputFd, int answerFd, int rows);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Where the bytes go that arrive with the answer to the cursor query but are not part of
  // it: keys typed ahead, when the answer comes on the keyboard's own input.
  void SetStrayInput(std::function<void(std::string_view)> sink) { strayInput_ = std::move(sink); }

  std::optional<int> QueryCursorRow() override;
  void CellWritten(int column, int row, Cell cell) override;
  void CursorMoved(int column, int row) override;
  void Bell() override;
  void ScrolledUp(std::span<const Cell> lostRow, std::uint8_t fillAttr) override;
  void ScreenCleared(std::uint8_t attr) override;
  void RowCleared(int fromColumn, int row, std::uint8_t attr) override;
  void Flush() override;
  void Finish(const Console& screen) override;

 private:
  void Append(std::string_view bytes);
  void SendAttribute(std::uint8_t attr);
  void PlaceCursor(int column, int row);
  void WriteOut();

  int outputFd_;
  int answerFd_;
  int rows_;
  std::function<void(std::string_view)> strayInput_;
  std::string buffer_;
  std::optional<std::uint8_t> sentAttr_;  // the colours in force on the terminal
  // Where the terminal's cursor is, 0 where it is not known; and where the model's is.
  int terminalColumn_ = 0, terminalRow_ = 0;
  int column_ = 1, row_ = 0;
  bool finished_ = false;
};

// The rows of the terminal on fd, 25 when it cannot be asked.
int TerminalRows(int fd);

}  // namespace mottario::platform
