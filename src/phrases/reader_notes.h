// What the reader found in a phrase file that a reader of it may not expect.
#pragma once

#include <array>
#include <cstdint>

#include "phrases/line_source.h"
#include "phrases/text_decoding.h"

namespace mottario::phrases {
struct NoteList {
  std::int32_t count = 0;
  std::array<std::int32_t, 5> first{};
};
struct ReaderNotes {
  TextEncoding encoding = TextEncoding::Cp437;  // from phrases/text_decoding.h
  bool byteOrderMark = false;
  std::int32_t crLfLines = 0, lfLines = 0, crLines = 0;
  NoteList cutLines, cutSayings, plainForms, unknown, invalidBytes;
};
// The notes of one pass over the whole source.
ReaderNotes ScanReaderNotes(PhraseSource& source);
}  // namespace mottario::phrases
