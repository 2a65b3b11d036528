// The two character coding methods of compressed phrase files and the line reader on them.
// One CharCoder for the whole program.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bounded_string.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace mottario::compressed {

inline constexpr std::uint16_t kCoderBufferSize = 64000;

// Start-up: nothing open, both flags clear, method 0 selected, methodRead 0. Binds the coder
// and its BitFile to the services (see InitBitFile).
void InitCoder(platform::Files& files, platform::Heap& heap);
// Method 0 or 1 installs that method's encoder and decoder; any other number keeps the pair
// installed before.
void SelectMethod(std::uint8_t method);
// Opens the file for decoding (closing an open one first) through a buffer of 64,000 bytes, or
// two thirds of the largest free block when less is free, and reads its method field into
// methodRead. The outcome shows in the flags: errorFlag when the file cannot be opened or is
// shorter than its header (methodRead then unchanged), endFlag when it holds no character.
void OpenCoder(std::string_view name);
// Closes the file; errorFlag tells whether the close failed, endFlag keeps its value.
void CloseCoder();
// The next line without its carriage return, at most 255 characters kept (the rest of a
// longer line is decoded and dropped). Empty once a flag is set; the character whose read set
// a flag is dropped.
void ReadCodedLine(String255& line);
// One character through the selected method's decoder, which sets the flags.
std::uint8_t DecodeChar();
// One character through the selected method's encoder; errorFlag tells whether a write failed.
void EncodeChar(std::uint8_t c);
// For a writer: the current group back to 0 before the first character.
void ResetGroup();

bool ErrorFlag();
bool EndFlag();
std::uint8_t MethodRead();
std::uint8_t SelectedMethod();
bool CoderOpen();

}  // namespace mottario::compressed
