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

// Start-up: nothing open, both flags clear, method 0 selected, methodRead 0.
void InitCoder(platform::Files& files, platform::Heap& heap);
void SelectMethod(std::uint8_t method);
// Opens the file for decoding and reads its method field into methodRead.
void OpenCoder(std::string_view name);
void CloseCoder();
// The next line without its carriage return, at most 255 characters kept.
void ReadCodedLine(String255& line);
std::uint8_t DecodeChar();
void EncodeChar(std::uint8_t c);
// For a writer: the current group back to 0 before the first character.
void ResetGroup();

bool ErrorFlag();
bool EndFlag();
std::uint8_t MethodRead();
std::uint8_t SelectedMethod();
bool CoderOpen();

}  // namespace mottario::compressed
