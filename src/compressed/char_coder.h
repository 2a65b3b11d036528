// The two character coding methods of compressed phrase files and the line reader on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "compressed/bit_file.h"
#include "platform/bounded_string.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::compressed {

inline constexpr std::uint16_t kCoderBufferSize = 64000;

// What the encoder writes for one byte (defined with the coder).
struct CodeStep;

// The coder of one compressed phrase file and the bit file under it. A reader opens it with
// OpenCoder and selects the method read; a writer creates the file through CreateBitFile(bits),
// calls ResetGroup, writes the 4-bit method field with WriteBits(bits), selects the method,
// encodes, and finishes with CloseBitFile(bits). The services must outlive it.
struct CharCoder {
  // Nothing open, both flags clear, method 0 selected, methodRead 0.
  CharCoder(platform::FileHandles& files, platform::Heap& heap);
  // Closes a file still open (see ~BitFile).
  ~CharCoder();
  CharCoder(const CharCoder&) = delete;
  CharCoder& operator=(const CharCoder&) = delete;

  BitFile bits;
  bool errorFlag = false;
  bool endFlag = false;
  std::uint8_t methodRead = 0;
  // The number given to SelectMethod last.
  std::uint8_t selectedMethod = 0;
  // The method whose encoder and decoder are installed: 0 or 1.
  std::uint8_t codingMethod = 0;
  // Method 1: the group of codes in force, 0 to 2, and the encoder's steps for it (set with
  // it: the encoder starts from them, one load sooner than from the group number).
  std::uint8_t currentGroup = 0;
  const CodeStep* groupSteps;
  // From OpenCoder to CloseCoder.
  bool open = false;
};

// Method 0 or 1 installs that method's encoder and decoder; any other number keeps the pair
// installed before.
void SelectMethod(CharCoder& coder, std::uint8_t method);
// Opens the file for decoding (closing an open one first) through a buffer of 64,000 bytes, or
// two thirds of the largest free block when less is free, and reads its method field into
// methodRead. The outcome shows in the flags: errorFlag when the file cannot be opened or is
// shorter than its header (methodRead then unchanged), endFlag when it holds no character.
void OpenCoder(CharCoder& coder, std::string_view name);
// Closes the file; errorFlag tells whether the close failed, endFlag keeps its value.
void CloseCoder(CharCoder& coder);
// The next line without its carriage return, at most 255 characters kept (the rest of a
// longer line is decoded and dropped). Empty once a flag is set; the character whose read set
// a flag is dropped.
void ReadCodedLine(CharCoder& coder, String255& line);
// One character through the selected method's decoder, which sets the flags.
std::uint8_t DecodeChar(CharCoder& coder);
// One character through the selected method's encoder; errorFlag tells whether a write failed.
void EncodeChar(CharCoder& coder, std::uint8_t c);
// For a writer: the current group back to 0 before the first character.
void ResetGroup(CharCoder& coder);

// Where decoding stands between two characters: the place in the bit stream and method 1's
// current group, all that carries from one character to the next. Taken right before a line
// is read, it is where that line starts.
struct CoderPosition {
  BitPosition stream;
  std::uint8_t group = 0;
};

// Bits of the method field that opens the bit stream, read as its first field.
inline constexpr int kMethodFieldWidth = 4;
// Whether `at` lies behind the method field: past its bits and its field, where the first
// character of a file starts and every other after it. A place before is inside the header.
bool BehindMethodField(const CoderPosition& at);

// While the coder is open for reading: where the next character starts.
CoderPosition TellCoder(const CharCoder& coder);
// Moves an open coder to `at`, so that the next ReadCodedLine delivers the line that started
// there and the lines after it as a reading from the start would. The buffer is refilled from
// there unless it already holds that place. True when positioned, both flags clear: they are
// set by the reads that follow as they were in order (with no field left there, the next read
// returns an empty line and sets endFlag). False with errorFlag set when the coder is not
// open, the seek or the read fails, or `at` is not a place of the file (beyond the data or its
// field count, a group above 2); a later successful seek clears it.
bool SeekCoder(CharCoder& coder, const CoderPosition& at);

// A position as a record of 8 bytes: the bit as 32 bits, then the fields read in the low 30
// bits and the group in the top 2 (both little-endian), so streams up to 2^32 bits (512 MiB).
inline constexpr std::size_t kCoderPositionSize = 8;
// False, the record zeroed, when the position does not fit.
bool StoreCoderPosition(const CoderPosition& at,
                        std::span<std::uint8_t, kCoderPositionSize> record);
// Any 8 bytes give a position; SeekCoder rejects one that is not a place of the file.
CoderPosition LoadCoderPosition(std::span<const std::uint8_t, kCoderPositionSize> record);

bool ErrorFlag(const CharCoder& coder);
bool EndFlag(const CharCoder& coder);
std::uint8_t MethodRead(const CharCoder& coder);

}  // namespace mottario::compressed
