// What the reader finds in a text phrase or cookie file that a reader of its sayings may not
// expect: its encoding, line ends and characters, and the lines and sayings it cuts or shows
// otherwise.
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
  // The file's lines, as CountLines counts them for a text file, every line of a cookie file;
  // nothing where the file was not read here.
  std::optional<std::int32_t> lines;
  TextEncoding encoding = TextEncoding::Cp437;
  bool byteOrderMark = false;
  std::int32_t crLfLines = 0, lfLines = 0,
               crLines = 0;  // lines by their end (the last line may have none)
  // How many more bytes the file has than characters: the bytes after the first of each UTF-8
  // character (a byte-order mark counts as one character).
  std::int64_t bytesBeyondCharacters = 0;
  NoteList cutLines;      // lines longer than a line's bound (line numbers)
  NoteList cutSayings;    // sayings past a saying's bounds (saying numbers)
  NoteList invalidBytes;  // UTF-8 file: lines with bytes in no valid sequence (line numbers)
};

// Reads the whole text phrase or cookie file from its start (like the count) and tells what it
// found. Lines are numbered as the count numbers them, sayings as the index does. Only the
// lines a saying shows are noted: note lines, and lines past a saying's bounds, are not. A
// cookie file tells its encoding, line ends, characters and cut sayings. A compressed file gives
// the defaults. The source is left at its end, its look-ahead empty.
ReaderNotes ScanReaderNotes(PhraseSource& source);

}  // namespace mottario::phrases
