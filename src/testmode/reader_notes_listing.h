// The test mode's listing of what the reader found in a text phrase file that a reader of it
// may not expect.
#pragma once

#include "phrases/phrase_display.h"
#include "phrases/reader_notes.h"
#include "platform/console.h"

namespace mottario::testmode {

// Rows in the report's layout and text colour: the encoding and the line ends read, then only
// what was found: lines cut at 80 characters, sayings cut at 23 lines, lines with characters
// shown in a plain form or as "?", lines with bytes that are not UTF-8, each with its count and
// the numbers of the first ones. A compressed file has its own coding and line ends and nothing
// is listed for it.
void WriteReaderNotes(platform::Console& console, const phrases::ReaderNotes& notes,
                      const phrases::Colours& colours, bool compressed);

}  // namespace mottario::testmode
