#include "compressed/char_coder.h"

#include <array>

#include "platform/little_endian.h"

namespace mottario::compressed {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kMethod0Width = 6;
constexpr std::uint8_t kMethod1Width = 5;
constexpr std::uint8_t kLiteralWidth = 8;
constexpr std::uint8_t kEscapeCode = 0;
constexpr std::uint8_t kNextGroupCode = 1;
constexpr std::uint8_t kPreviousGroupCode = 2;
// A position's record: the fields read below bit 30, the group above.
constexpr std::uint32_t kFieldsReadLimit = 1u << 30;
constexpr int kGroupShift = 30;

// The characters of method 0, by their 6-bit code; code 0 is the escape.
constexpr std::array<std::uint8_t, 64> kMethod0Table = {
    0x00, 0x0D, 0x20,  // escape, CR, space
    'A',  'B',  'C',  'D', 'E', 'F', 'G', 'H', 'I', 'J',  'K', 'L', 'M', 'N', 'O', 'P',
    'Q',  'R',  'S',  'T', 'U', 'V', 'W', 'X', 'Y', 'Z',  'a', 'b', 'c', 'd', 'e', 'f',
    'g',  'h',  'i',  'j', 'k', 'l', 'm', 'n', 'o', 'p',  'q', 'r', 's', 't', 'u', 'v',
    'w',  'x',  'y',  'z', '.', ',', ':', ';', '"', '\'', '`', '(', ')',
};

// The characters of method 1: three groups of 5-bit codes; codes 0, 1 and 2 are the escape,
// the next group and the previous group.
constexpr std::array<std::array<std::uint8_t, 32>, 3> kMethod1Table = {{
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

}  // namespace

// What an encoder writes for a byte: one or two fields, their bits together (the first field
// in the low bits), so that they go out in one call. Eight bytes, found with one scaled index.
struct alignas(8) CodeStep {
  std::uint16_t bits = 0;
  std::uint8_t width = 0;   // of all fields together
  std::uint8_t fields = 0;  // 1 or 2
  std::uint8_t group = 0;   // method 1: the current group afterwards
};

namespace {

constexpr CodeStep TwoFields(std::uint8_t first, int firstWidth, std::uint8_t second,
                             int secondWidth, std::uint8_t group) {
  return {static_cast<std::uint16_t>(first | (second << firstWidth)),
          static_cast<std::uint8_t>(firstWidth + secondWidth), 2, group};
}

// Method 0: the byte's code, or the escape and the byte.
constexpr std::array<CodeStep, 256> Method0Steps() {
  const std::array<std::uint8_t, 256> codes = LowestCodes(kMethod0Table, 1);
  std::array<CodeStep, 256> steps{};
  for (std::size_t c = 0; c < 256; ++c) {
    steps[c] = codes[c] != 0 ? CodeStep{codes[c], kMethod0Width, 1, 0}
                             : TwoFields(kEscapeCode, kMethod0Width, static_cast<std::uint8_t>(c),
                                         kLiteralWidth, 0);
  }
  return steps;
}

// Method 1, for a byte in each group: its code in the group; or a switch to the next group,
// else to the previous one, and the index there; or the escape and the byte. The search order
// is the current group, the next, the previous, and within a group the lowest index from 3 up.
constexpr std::array<std::array<CodeStep, 256>, 3> Method1Steps() {
  const std::array<std::array<std::uint8_t, 256>, 3> codes = {LowestCodes(kMethod1Table[0], 3),
                                                              LowestCodes(kMethod1Table[1], 3),
                                                              LowestCodes(kMethod1Table[2], 3)};
  std::array<std::array<CodeStep, 256>, 3> steps{};
  for (std::uint8_t g = 0; g < 3; ++g) {
    const auto next = static_cast<std::uint8_t>((g + 1) % 3);
    const auto previous = static_cast<std::uint8_t>((g + 2) % 3);
    for (std::size_t c = 0; c < 256; ++c) {
      CodeStep& step = steps[g][c];
      if (codes[g][c] != 0) {
        step = {codes[g][c], kMethod1Width, 1, g};
      } else if (codes[next][c] != 0) {
        step = TwoFields(kNextGroupCode, kMethod1Width, codes[next][c], kMethod1Width, next);
      } else if (codes[previous][c] != 0) {
        step = TwoFields(kPreviousGroupCode, kMethod1Width, codes[previous][c], kMethod1Width,
                         previous);
      } else {
        step =
            TwoFields(kEscapeCode, kMethod1Width, static_cast<std::uint8_t>(c), kLiteralWidth, g);
      }
    }
  }
  return steps;
}

constexpr std::array<CodeStep, 256> kMethod0Steps = Method0Steps();
constexpr std::array<std::array<CodeStep, 256>, 3> kMethod1Steps = Method1Steps();

// Every change of the current group goes through here.
void SetGroup(CharCoder& coder, std::uint8_t g) {
  coder.currentGroup = g;
  coder.groupSteps = kMethod1Steps[g].data();
}

// Both flags afresh from the status, after a character's first field.
void SetFlags(CharCoder& coder, BitFileStatus status) {
  coder.errorFlag = status == BitFileStatus::Error;
  coder.endFlag = status == BitFileStatus::EndReached;
}

// After the byte that follows an escape: a flag already set stays set.
void UpdateFlags(CharCoder& coder, BitFileStatus status) {
  coder.errorFlag = coder.errorFlag || status == BitFileStatus::Error;
  coder.endFlag = coder.endFlag || status == BitFileStatus::EndReached;
}

// The encoders write the fields of a character in one call, with the same bits and count as
// one call per field.
[[gnu::flatten]] void EncodeMethod0(CharCoder& coder, std::uint8_t c) {
  const CodeStep& step = kMethod0Steps[c];
  WriteFields(coder.bits, step.bits, step.width, step.fields);
  coder.errorFlag = Status(coder.bits) == BitFileStatus::Error;
}

std::uint8_t DecodeMethod0(CharCoder& coder) {
  const FieldRead code = ReadField(coder.bits, kMethod0Width);
  SetFlags(coder, code.status);
  if (code.value != kEscapeCode)
    return kMethod0Table[code.value & 63u];
  const FieldRead c = ReadField(coder.bits, kLiteralWidth);
  UpdateFlags(coder, c.status);
  return static_cast<std::uint8_t>(c.value);
}

// (g + 1) mod 3 and (g + 2) mod 3; the group is always 0 to 2.
std::uint8_t NextGroup(std::uint8_t g) {
  constexpr std::array<std::uint8_t, 3> kNext = {1, 2, 0};
  return kNext[g];
}
std::uint8_t PreviousGroup(std::uint8_t g) {
  constexpr std::array<std::uint8_t, 3> kPrevious = {2, 0, 1};
  return kPrevious[g];
}

[[gnu::flatten]] void EncodeMethod1(CharCoder& coder, std::uint8_t c) {
  const CodeStep& step = coder.groupSteps[c];
  WriteFields(coder.bits, step.bits, step.width, step.fields);
  SetGroup(coder, step.group);
  coder.errorFlag = Status(coder.bits) == BitFileStatus::Error;
}

std::uint8_t DecodeMethod1(CharCoder& coder) {
  const FieldRead read = ReadField(coder.bits, kMethod1Width);
  SetFlags(coder, read.status);
  const std::uint32_t code = read.value & 31u;
  switch (code) {
    case kEscapeCode: {
      const FieldRead c = ReadField(coder.bits, kLiteralWidth);
      UpdateFlags(coder, c.status);
      return static_cast<std::uint8_t>(c.value);
    }
    case kNextGroupCode:
      SetGroup(coder, NextGroup(coder.currentGroup));
      // The index after a switch leaves the flags as they are.
      return kMethod1Table[coder.currentGroup][ReadBits(coder.bits, kMethod1Width) & 31u];
    case kPreviousGroupCode:
      SetGroup(coder, PreviousGroup(coder.currentGroup));
      return kMethod1Table[coder.currentGroup][ReadBits(coder.bits, kMethod1Width) & 31u];
    default:
      return kMethod1Table[coder.currentGroup][code];
  }
}

// The line loop with the method's decoder fixed, so that it is inlined into the loop.
template <std::uint8_t (*Decode)(CharCoder&)>
void ReadLineWith(CharCoder& coder, String255& line) {
  // Built in a local array and stored once: the character count stays in a register.
  std::array<char, String255::kCapacity> chars;
  std::size_t size = 0;
  std::uint8_t c = Decode(coder);
  while (!coder.errorFlag && !coder.endFlag && c != kCarriageReturn) {
    // Past 255 characters the rest of the line is decoded and dropped.
    if (size < chars.size())
      chars[size++] = static_cast<char>(c);
    c = Decode(coder);
  }
  line.Assign(std::string_view(chars.data(), size));
}

}  // namespace

CharCoder::CharCoder(platform::FileHandles& fileService, platform::Heap& heapService)
    : bits(fileService, heapService), groupSteps(kMethod1Steps[0].data()) {}

// The bit file's destructor closes the file.
CharCoder::~CharCoder() = default;

void SelectMethod(CharCoder& coder, std::uint8_t method) {
  coder.selectedMethod = method;
  if (method == 0 || method == 1)
    coder.codingMethod = method;
}

void OpenCoder(CharCoder& coder, std::string_view name) {
  if (coder.open)
    CloseCoder(coder);
  coder.open = true;
  // Worked out after the close, so that the buffer just given back counts as free.
  const std::size_t block = coder.bits.heap.LargestFreeBlock();
  const std::uint16_t size =
      block >= kCoderBufferSize
          ? kCoderBufferSize
          : static_cast<std::uint16_t>((static_cast<std::uint32_t>(block) * 2u) / 3u);
  OpenBitFile(coder.bits, name, size);
  coder.errorFlag = Status(coder.bits) == BitFileStatus::Error;
  coder.endFlag = Status(coder.bits) == BitFileStatus::EndReached;
  SetGroup(coder, 0);
  if (!coder.errorFlag) {
    const std::uint32_t method = ReadBits(coder.bits, kMethodFieldWidth);
    coder.endFlag = Status(coder.bits) == BitFileStatus::EndReached;
    coder.methodRead = static_cast<std::uint8_t>(method);
  }
}

void CloseCoder(CharCoder& coder) {
  CloseBitFile(coder.bits);
  coder.open = false;
  coder.errorFlag = Status(coder.bits) == BitFileStatus::Error;
}

void ReadCodedLine(CharCoder& coder, String255& line) {
  line.Clear();
  if (coder.errorFlag || coder.endFlag)
    return;
  if (coder.codingMethod == 0)
    ReadLineWith<DecodeMethod0>(coder, line);
  else
    ReadLineWith<DecodeMethod1>(coder, line);
}

std::uint8_t DecodeChar(CharCoder& coder) {
  return coder.codingMethod == 0 ? DecodeMethod0(coder) : DecodeMethod1(coder);
}

void EncodeChar(CharCoder& coder, std::uint8_t c) {
  if (coder.codingMethod == 0)
    EncodeMethod0(coder, c);
  else
    EncodeMethod1(coder, c);
}

void ResetGroup(CharCoder& coder) {
  SetGroup(coder, 0);
}

bool BehindMethodField(const CoderPosition& at) {
  return at.stream.bit >= kMethodFieldWidth && at.stream.fieldsRead >= 1;
}

CoderPosition TellCoder(const CharCoder& coder) {
  return {TellBits(coder.bits), coder.currentGroup};
}

bool SeekCoder(CharCoder& coder, const CoderPosition& at) {
  if (!coder.open) {
    coder.errorFlag = true;
    return false;
  }
  if (at.group > 2)
    coder.bits.status = BitFileStatus::Error;
  else
    SeekBits(coder.bits, at.stream);
  // A line starts where both flags were clear: they come from the reads after the seek, as
  // they did in order. With no field left there, the next read ends the stream.
  coder.errorFlag = Status(coder.bits) == BitFileStatus::Error;
  coder.endFlag = false;
  if (!coder.errorFlag)
    SetGroup(coder, at.group);
  return !coder.errorFlag;
}

bool StoreCoderPosition(const CoderPosition& at,
                        std::span<std::uint8_t, kCoderPositionSize> record) {
  const bool fits =
      at.stream.bit <= UINT32_MAX && at.stream.fieldsRead < kFieldsReadLimit && at.group <= 2;
  const std::uint32_t bit = fits ? static_cast<std::uint32_t>(at.stream.bit) : 0u;
  const std::uint32_t fieldsAndGroup =
      fits ? at.stream.fieldsRead | (static_cast<std::uint32_t>(at.group) << kGroupShift) : 0u;
  platform::StoreLE32(record.first<4>(), bit);
  platform::StoreLE32(record.last<4>(), fieldsAndGroup);
  return fits;
}

CoderPosition LoadCoderPosition(std::span<const std::uint8_t, kCoderPositionSize> record) {
  const std::uint32_t fieldsAndGroup = platform::LoadLE32(record.last<4>());
  return {{platform::LoadLE32(record.first<4>()), fieldsAndGroup & (kFieldsReadLimit - 1u)},
          static_cast<std::uint8_t>(fieldsAndGroup >> kGroupShift)};
}

bool ErrorFlag(const CharCoder& coder) {
  return coder.errorFlag;
}
bool EndFlag(const CharCoder& coder) {
  return coder.endFlag;
}
std::uint8_t MethodRead(const CharCoder& coder) {
  return coder.methodRead;
}

}  // namespace mottario::compressed
