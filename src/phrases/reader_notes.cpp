/*
 * Walks a text source once, grouping lines into sayings by their first decoded character. ReadLine
 * leaves each line's end and decoding report in the source's file state, where the next call
 * overwrites them, so both are tallied before reading on. Line ends are counted even for note and
 * empty lines.
 */
#include "phrases/reader_notes.h"

#include <cstddef>
#include <limits>

#include "phrases/phrase_types.h"
#include "phrases/text_source.h"

namespace mottario::phrases {
namespace {

void Note(NoteList& list, std::int32_t number) {
  if (list.count < static_cast<std::int32_t>(list.first.size()))
    list.first[static_cast<std::size_t>(list.count)] = number;
  // Counts past the array too: seven notes give count 7 and the first five numbers.
  ++list.count;
}

}  // namespace

ReaderNotes ScanReaderNotes(PhraseSource& source) {
  ReaderNotes notes;
  auto* text = dynamic_cast<TextSource*>(source.lines.get());
  if (text == nullptr)
    return notes;
  OpenSource(source);
  // Decided before the first line, so that every line's report is of the file's encoding.
  notes.encoding = text->Encoding();
  std::int32_t line = 0;
  std::int32_t saying = 0;
  std::int32_t sayingLines = 0;
  Line80 read;
  while (!text->AtEnd()) {
    text->ReadLine(read);
    if (line < std::numeric_limits<std::int32_t>::max())
      ++line;
    switch (text->file.lastEnd) {
      case LineEnd::CrLf:
        ++notes.crLfLines;
        break;
      case LineEnd::Lf:
        ++notes.lfLines;
        break;
      case LineEnd::Cr:
        ++notes.crLines;
        break;
      case LineEnd::None:
        break;
    }
    // The grammar's kinds: a continuation line before any start line begins a saying too.
    if (read.Empty() || read.Front() == ';')
      continue;
    // With no saying yet, a "^" line opens saying 1; later "^" lines extend it.
    if (read.Front() != '^' || saying == 0) {
      ++saying;
      sayingLines = 0;
    }
    if (++sayingLines > kMaxPhraseLines) {
      // Equality notes a saying once: one of 30 lines is noted at its 24th, not again at the 25th.
      if (sayingLines == kMaxPhraseLines + 1)
        Note(notes.cutSayings, saying);
      continue;
    }
    const LineDecoding& decoding = text->file.lastDecoding;
    if (decoding.cut)
      Note(notes.cutLines, line);
    if (decoding.plainForms > 0)
      Note(notes.plainForms, line);
    if (decoding.unknown > 0)
      Note(notes.unknown, line);
    if (decoding.invalidBytes > 0)
      Note(notes.invalidBytes, line);
  }
  notes.lines = line;
  // Set when the first block is loaded, not by Encoding().
  notes.byteOrderMark = text->file.byteOrderMark;
  source.lookAhead.Clear();
  return notes;
}

}  // namespace mottario::phrases
