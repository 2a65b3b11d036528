// What the reader finds in a text phrase file that a reader of its sayings may not expect: its
// encoding and line ends, and the lines and sayings it cuts or shows otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "phrases/line_source.h"
#include "phrases/text_decoding.h"

namespace mottario::phrases {

struct NoteList {  // how many, and the numbers of the first few
  std::int32_t count = 0;
  std::array<std::int32_t, 5> first{};  // line or saying numbers from 1; count may exceed 5
};

struct ReaderNotes {
  // The file's lines, as CountLines counts them; nothing where the file was not read here.
  std::optional<std::int32_t> lines;
  TextEncoding encoding = TextEncoding::Cp437;
  bool byteOrderMark = false;
  std::int32_t crLfLines = 0, lfLines = 0,
               crLines = 0;  // lines by their end (the last line may have none)
  NoteList cutLines;         // lines cut at 80 characters (line numbers)
  NoteList cutSayings;       // sayings cut at 23 lines (saying numbers)
  NoteList plainForms;       // lines with a character shown as a plain form (line numbers)
  NoteList unknown;          // lines with a character shown as "?" (line numbers)
  NoteList invalidBytes;     // UTF-8 file: lines with bytes in no valid sequence (line numbers)
};

// Reads the whole text phrase file from its start (like the count) and tells what it found.
// Lines are numbered as the count numbers them, sayings as the index does. Only the lines a
// saying shows are noted: note lines, and lines past a saying's 23rd, are not. A compressed
// file gives the defaults. The source is left at its end, its look-ahead empty.
ReaderNotes ScanReaderNotes(PhraseSource& source);

}  // namespace mottario::phrases
