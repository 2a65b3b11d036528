#include "compressed/char_coder.h"

#include <array>

#include "compressed/bit_file.h"

namespace mottario::compressed {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr int kMethod0Width = 6;
constexpr int kMethod1Width = 5;
constexpr int kLiteralWidth = 8;
constexpr std::uint32_t kEscapeCode = 0;
constexpr std::uint32_t kNextGroupCode = 1;
constexpr std::uint32_t kPreviousGroupCode = 2;

// The characters of method 0, by their 6-bit code; code 0 is the escape.
constexpr std::array<std::uint8_t, 64> Method0Table = {
    0x00, 0x0D, 0x20,  // escape, CR, space
    'A',  'B',  'C',  'D', 'E', 'F', 'G', 'H', 'I', 'J',  'K', 'L', 'M', 'N', 'O', 'P',
    'Q',  'R',  'S',  'T', 'U', 'V', 'W', 'X', 'Y', 'Z',  'a', 'b', 'c', 'd', 'e', 'f',
    'g',  'h',  'i',  'j', 'k', 'l', 'm', 'n', 'o', 'p',  'q', 'r', 's', 't', 'u', 'v',
    'w',  'x',  'y',  'z', '.', ',', ':', ';', '"', '\'', '`', '(', ')',
};

// The characters of method 1: three groups of 5-bit codes; codes 0, 1 and 2 are the escape,
// the next group and the previous group.
constexpr std::array<std::array<std::uint8_t, 32>, 3> Method1Table = {{
    {0x00, 0x01, 0x02, 0x0D, 0x20, ',', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
     'K',  'L',  'M',  'N',  'O',  'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'},
    {0x00, 0x01, 0x02, 0x0D, 0x20, ',', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
     'k',  'l',  'm',  'n',  'o',  'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'},
    {0x00, 0x01, 0x02, 0x0D, 0x20, ',',  '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
     '0',  '.',  ':',  ';',  '"',  '\'', '(', ')', '!', '?', '-', '&', '^', '[', ']', '*'},
}};

// For the encoders: the lowest code of each byte in a table (from index `first`), 0 when the
// byte has none.
template <std::size_t N>
constexpr std::array<std::uint8_t, 256> LowestCodes(const std::array<std::uint8_t, N>& table,
                                                    std::size_t first) {
  std::array<std::uint8_t, 256> codes{};
  for (std::size_t i = N; i-- > first;)
    codes[table[i]] = static_cast<std::uint8_t>(i);
  return codes;
}

constexpr std::array<std::uint8_t, 256> kMethod0Codes = LowestCodes(Method0Table, 1);
constexpr std::array<std::array<std::uint8_t, 256>, 3> kMethod1Codes = {
    LowestCodes(Method1Table[0], 3), LowestCodes(Method1Table[1], 3),
    LowestCodes(Method1Table[2], 3)};

using EncodeRoutine = void (*)(std::uint8_t);
using DecodeRoutine = std::uint8_t (*)();

void EncodeMethod0(std::uint8_t c);
std::uint8_t DecodeMethod0();

struct CharCoderState {
  EncodeRoutine encodeRoutine = EncodeMethod0;
  DecodeRoutine decodeRoutine = DecodeMethod0;
  bool errorFlag = false;
  bool endFlag = false;
  std::uint8_t selectedMethod = 0;
  std::uint8_t methodRead = 0;
  std::uint8_t currentGroup = 0;
  bool coderOpen = false;
};

CharCoderState coder;
platform::Heap* coderHeap = nullptr;

// Both flags afresh from the status, after a character's first field.
void SetFlags() {
  const BitFileStatus status = Status();
  coder.errorFlag = status == BitFileStatus::Error;
  coder.endFlag = status == BitFileStatus::EndReached;
}

// After the byte that follows an escape: a flag already set stays set.
void UpdateFlags() {
  const BitFileStatus status = Status();
  coder.errorFlag = coder.errorFlag || status == BitFileStatus::Error;
  coder.endFlag = coder.endFlag || status == BitFileStatus::EndReached;
}

void EncodeMethod0(std::uint8_t c) {
  const std::uint8_t code = kMethod0Codes[c];
  if (code != 0) {
    WriteBits(code, kMethod0Width);
  } else {
    WriteBits(kEscapeCode, kMethod0Width);
    WriteBits(c, kLiteralWidth);
  }
  coder.errorFlag = Status() == BitFileStatus::Error;
}

std::uint8_t DecodeMethod0() {
  const std::uint32_t code = ReadBits(kMethod0Width);
  SetFlags();
  if (code != kEscapeCode)
    return Method0Table[code & 63u];
  const auto c = static_cast<std::uint8_t>(ReadBits(kLiteralWidth));
  UpdateFlags();
  return c;
}

std::uint8_t NextGroup(std::uint8_t g) {
  return static_cast<std::uint8_t>((g + 1) % 3);
}
std::uint8_t PreviousGroup(std::uint8_t g) {
  return static_cast<std::uint8_t>((g + 2) % 3);
}

void EncodeMethod1(std::uint8_t c) {
  const std::uint8_t g = coder.currentGroup;
  if (const std::uint8_t code = kMethod1Codes[g][c]; code != 0) {
    WriteBits(code, kMethod1Width);
  } else if (const std::uint8_t next = kMethod1Codes[NextGroup(g)][c]; next != 0) {
    WriteBits(kNextGroupCode, kMethod1Width);
    coder.currentGroup = NextGroup(g);
    WriteBits(next, kMethod1Width);
  } else if (const std::uint8_t previous = kMethod1Codes[PreviousGroup(g)][c]; previous != 0) {
    WriteBits(kPreviousGroupCode, kMethod1Width);
    coder.currentGroup = PreviousGroup(g);
    WriteBits(previous, kMethod1Width);
  } else {
    WriteBits(kEscapeCode, kMethod1Width);
    WriteBits(c, kLiteralWidth);
  }
  coder.errorFlag = Status() == BitFileStatus::Error;
}

std::uint8_t DecodeMethod1() {
  const std::uint32_t code = ReadBits(kMethod1Width) & 31u;
  SetFlags();
  switch (code) {
    case kEscapeCode: {
      const auto c = static_cast<std::uint8_t>(ReadBits(kLiteralWidth));
      UpdateFlags();
      return c;
    }
    case kNextGroupCode:
      coder.currentGroup = NextGroup(coder.currentGroup);
      // The index after a switch leaves the flags as they are.
      return Method1Table[coder.currentGroup][ReadBits(kMethod1Width) & 31u];
    case kPreviousGroupCode:
      coder.currentGroup = PreviousGroup(coder.currentGroup);
      return Method1Table[coder.currentGroup][ReadBits(kMethod1Width) & 31u];
    default:
      return Method1Table[coder.currentGroup][code];
  }
}

}  // namespace

void InitCoder(platform::Files& files, platform::Heap& heap) {
  InitBitFile(files, heap);
  coderHeap = &heap;
  coder.coderOpen = false;
  coder.errorFlag = false;
  coder.endFlag = false;
  coder.currentGroup = 0;
  SelectMethod(0);
  coder.methodRead = coder.selectedMethod;
}

void SelectMethod(std::uint8_t method) {
  coder.selectedMethod = method;
  if (method == 0) {
    coder.encodeRoutine = EncodeMethod0;
    coder.decodeRoutine = DecodeMethod0;
  } else if (method == 1) {
    coder.encodeRoutine = EncodeMethod1;
    coder.decodeRoutine = DecodeMethod1;
  }
}

void OpenCoder(std::string_view name) {
  if (coder.coderOpen)
    CloseCoder();
  coder.coderOpen = true;
  // Worked out after the close, so that the buffer just given back counts as free.
  const std::size_t block = coderHeap->LargestFreeBlock();
  const std::uint16_t size =
      block >= kCoderBufferSize
          ? kCoderBufferSize
          : static_cast<std::uint16_t>((static_cast<std::uint32_t>(block) * 2u) / 3u);
  OpenBitFile(name, size);
  coder.errorFlag = Status() == BitFileStatus::Error;
  coder.endFlag = Status() == BitFileStatus::EndReached;
  coder.currentGroup = 0;
  if (!coder.errorFlag) {
    const std::uint32_t method = ReadBits(4);
    coder.endFlag = Status() == BitFileStatus::EndReached;
    coder.methodRead = static_cast<std::uint8_t>(method);
  }
}

void CloseCoder() {
  CloseBitFile();
  coder.coderOpen = false;
  coder.errorFlag = Status() == BitFileStatus::Error;
}

void ReadCodedLine(String255& line) {
  line.Clear();
  if (coder.errorFlag || coder.endFlag)
    return;
  std::uint8_t c = DecodeChar();
  while (!coder.errorFlag && !coder.endFlag && c != kCarriageReturn) {
    line.PushByte(c);  // past 255 characters the rest of the line is decoded and dropped
    c = DecodeChar();
  }
}

std::uint8_t DecodeChar() {
  return coder.decodeRoutine();
}

void EncodeChar(std::uint8_t c) {
  coder.encodeRoutine(c);
}

void ResetGroup() {
  coder.currentGroup = 0;
}

bool ErrorFlag() {
  return coder.errorFlag;
}
bool EndFlag() {
  return coder.endFlag;
}
std::uint8_t MethodRead() {
  return coder.methodRead;
}
std::uint8_t SelectedMethod() {
  return coder.selectedMethod;
}
bool CoderOpen() {
  return coder.coderOpen;
}

}  // namespace mottario::compressed
