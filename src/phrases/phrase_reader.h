// The phrase reader over the run's line source (text or compressed phrase file).
#pragma once

#include "app/run_context.h"
#include "phrases/phrase_types.h"

namespace mottario::phrases {

using app::RunContext;

// Gives the text phrase file its read buffer of up to 65,500 bytes (nothing for a compressed
// file), and gives it back.
void SetupTextBuffer(RunContext& ctx);
void ReleaseTextBuffer(RunContext& ctx);

// The text phrase file alone: opened afresh for reading at byte 0 (closed first when open;
// a failure leaves the pending error), and closed. The read buffer stays in use.
void ResetTextFile(RunContext& ctx);
void CloseTextFile(RunContext& ctx);

// Opens or rewinds the line source at its first line; lookAhead becomes empty.
void OpenSource(RunContext& ctx);
// The line source's operations: the next line into lookAhead (compressed: into
// compressedLine, then its first 80 characters into lookAhead), the end test, the close.
void ReadLine(RunContext& ctx);
bool AtEnd(RunContext& ctx);
void CloseSource(RunContext& ctx);
// Whether another phrase can be read: the source is not at its end, or lookAhead holds a line.
bool PhraseFollows(RunContext& ctx);

// Reads the next phrase into buffer; buffer.count is 0 when no line was found.
void ReadPhrase(RunContext& ctx, PhraseBuffer& buffer);
// Rewinds the source and counts all its lines into lineCount.
void CountLines(RunContext& ctx);

}  // namespace mottario::phrases
