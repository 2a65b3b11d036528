// The index file of phrase offsets (.USS) and direct positioning of the text phrase file.
#pragma once

#include <cstdint>

#include "app/run_context.h"

namespace mottario::phrases {

using app::RunContext;

// Creates the index file afresh and counts the phrases into usage.phraseCount.
void BuildIndex(RunContext& ctx);
// Offset of the next byte a read of the text phrase file delivers; -1 when unknown.
std::int32_t TextPosition(RunContext& ctx);
// Entry n (from 1) of the index file.
std::int32_t ReadIndexEntry(RunContext& ctx, std::int32_t n);
// Moves the text phrase file so that the next read delivers the byte at offset.
void SeekText(RunContext& ctx, std::int32_t offset);

}  // namespace mottario::phrases
