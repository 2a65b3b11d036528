// Showing one phrase in its colours, and the key reader.
#pragma once

#include "app/run_context.h"
#include "phrases/phrase_types.h"

namespace mottario::phrases {

using app::RunContext;

// Writes the phrase at the cursor, the author from the last "(" of its last line in the
// author colour; leaves the cursor at the start of the line below and the attribute as it was.
// A phrase of no lines reads as one empty line without author.
void ShowPhrase(RunContext& ctx, const PhraseBuffer& buffer);
// Reads a key into lastKey and lastExtended.
void ReadKeyPair(RunContext& ctx);

}  // namespace mottario::phrases
