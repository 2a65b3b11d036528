#include "platform/keyboard.h"

#include <algorithm>

#include "platform/console.h"

namespace mottario::platform {
namespace {

// How long a terminal may take between the bytes of one sequence; a lone Escape is told
// from the start of a sequence by nothing following within this time.
constexpr int kSequenceGapMs = 50;
// Parameter bytes kept of one sequence; more are read and dropped.
constexpr std::size_t kMaxSequenceBytes = 16;
// The scan code the PC reports with character 0 for Ctrl-@, which is what a NUL byte is.
constexpr std::uint8_t kCtrlAtScan = 3;

bool IsParameterByte(std::uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}
bool IsFinalByte(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// The key of a sequence ending in a letter (CSI or SS3), whatever modifiers it carries.
std::optional<std::uint8_t> LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return static_cast<std::uint8_t>(scan::kF1 + 1);
    case 'R':
      return static_cast<std::uint8_t>(scan::kF1 + 2);
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + 3);
    default:
      return std::nullopt;
  }
}

// The key of a sequence "CSI number ~" (after the number, modifiers may follow a ";").
std::optional<std::uint8_t> NumberKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kInsert;
    case 3:
      return scan::kDelete;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPageUp;
    case 6:
      return scan::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan::kF1 + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan::kF1 + 5 + (number - 17));
    default:
      return std::nullopt;
  }
}

// The first number of a parameter string, 0 when it starts with none.
int FirstNumber(std::string_view parameters) {
  int value = 0;
  for (char c : parameters) {
    if (c < '0' || c > '9')
      break;
    value = std::min(value * 10 + (c - '0'), 1000);
  }
  return value;
}

// Takes back the character before the cursor: the cell is blanked and the cursor stays on it.
void EraseLastEcho(Console& echo) {
  int column = echo.Column();
  int row = echo.Row();
  if (echo.WrapPending()) {
    // The last column of the row holds it, under the cursor.
  } else if (column > 1) {
    --column;
  } else if (row > 1) {
    column = echo.Columns();
    --row;
  } else {
    return;
  }
  echo.MoveTo(column, row);
  echo.Write(' ');
  echo.MoveTo(column, row);
}

}  // namespace

std::optional<std::uint8_t> Keyboard::NextByte(int timeoutMs) {
  if (pushedBack_) {
    const std::uint8_t b = *pushedBack_;
    pushedBack_.reset();
    return b;
  }
  if (ended_)
    return std::nullopt;
  const std::optional<std::uint8_t> b = source_.ReadByte(timeoutMs);
  // Nothing from an unlimited wait, or from a source that never waits, is the end.
  if (!b && (timeoutMs < 0 || !source_.Interactive()))
    ended_ = true;
  return b;
}

void Keyboard::GiveBack(std::uint8_t introducer, std::string_view read,
                        std::optional<std::uint8_t> next) {
  pending_.Push(kEscape);
  pending_.Push(introducer);
  for (char c : read)
    pending_.Push(static_cast<std::uint8_t>(c));
  pushedBack_ = next;
}

void Keyboard::DecodeControlSequence() {
  const int gap = source_.Interactive() ? kSequenceGapMs : -1;
  BoundedString<kMaxSequenceBytes> parameters;
  std::optional<std::uint8_t> b = NextByte(gap);
  // The Linux console's F1 to F5: "ESC [ [" and a letter A to E.
  if (b == '[') {
    b = NextByte(gap);
    if (!b || !IsFinalByte(*b))
      return GiveBack('[', "[", b);
    if (*b >= 'A' && *b <= 'E') {
      pending_.Push(0);
      pending_.Push(static_cast<std::uint8_t>(scan::kF1 + (*b - 'A')));
    }
    return;
  }
  while (b && IsParameterByte(*b)) {
    parameters.PushByte(*b);
    b = NextByte(gap);
  }
  if (!b || !IsFinalByte(*b))
    return GiveBack('[', parameters, b);
  // "CSI row ; column R" is an answer to the cursor query come too late, never a key.
  if (*b == 'R')
    return;
  const std::optional<std::uint8_t> key =
      *b == '~' ? NumberKey(FirstNumber(parameters)) : LetterKey(*b);
  if (key) {
    pending_.Push(0);
    pending_.Push(*key);
  }
}

void Keyboard::DecodeShiftThree() {
  const int gap = source_.Interactive() ? kSequenceGapMs : -1;
  BoundedString<kMaxSequenceBytes> parameters;
  std::optional<std::uint8_t> b = NextByte(gap);
  while (b && IsParameterByte(*b)) {
    parameters.PushByte(*b);
    b = NextByte(gap);
  }
  if (!b || !IsFinalByte(*b))
    return GiveBack('O', parameters, b);
  if (const std::optional<std::uint8_t> key = LetterKey(*b)) {
    pending_.Push(0);
    pending_.Push(*key);
  }
}

void Keyboard::DecodeEscape() {
  const std::optional<std::uint8_t> next = NextByte(source_.Interactive() ? kSequenceGapMs : -1);
  if (next == '[')
    return DecodeControlSequence();
  if (next == 'O')
    return DecodeShiftThree();
  pending_.Push(kEscape);
  pushedBack_ = next;  // begins no sequence: the next key
}

std::optional<std::uint8_t> Keyboard::NextKey() {
  while (pending_.Empty()) {
    const std::optional<std::uint8_t> b = NextByte(-1);
    if (!b)
      return std::nullopt;
    if (*b == kEscape) {
      DecodeEscape();
    } else if (*b == 0) {
      pending_.Push(0);
      pending_.Push(kCtrlAtScan);
    } else {
      pending_.Push(*b);
    }
  }
  return pending_.Pop();
}

bool Keyboard::KeyWaiting() {
  return !pending_.Empty() || pushedBack_.has_value() || (!ended_ && source_.ByteWaiting());
}

std::uint8_t Keyboard::ReadKey() {
  return NextKey().value_or(kEscape);
}

Key Keyboard::ReadKeyPair() {
  Key key;
  key.ch = ReadKey();
  key.extended = key.ch == 0 ? ReadKey() : 0;
  return key;
}

LineEnd Keyboard::ReadLine(Console& echo, String255& line) {
  line.Clear();
  for (;;) {
    const std::optional<std::uint8_t> key = NextKey();
    if (!key) {
      line.Clear();
      return LineEnd::kEndOfInput;
    }
    switch (*key) {
      case 13:
      case 10:
        echo.LineBreak();
        return LineEnd::kEnter;
      case kEscape:
        line.Clear();
        return LineEnd::kCancelled;
      case 8:
      case 127:
        if (!line.Empty()) {
          line.Truncate(line.Size() - 1);
          EraseLastEcho(echo);
        }
        break;
      case 0:
        NextKey();  // the scan code of a cursor or function key: no part of a line
        break;
      default:
        // Other control keys are no part of a line either; a full line takes no more.
        if (*key >= 0x20 && !line.Full()) {
          line.PushByte(*key);
          echo.Write(*key);
        }
        break;
    }
  }
}

}  // namespace mottario::platform
