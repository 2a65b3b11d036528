// The index file of phrase offsets (.USS), and going to a phrase by its number.
#pragma once

#include <cstdint>
#include <string_view>

#include "phrases/line_source.h"
#include "platform/files.h"

namespace mottario::phrases {

// Reads the source from its start, counts its phrases (a phrase has at least one line, so a
// file of notes and empty lines has none) and, for a source with positions, writes the index
// file afresh under indexName: the byte offset of each phrase's start line (0 for the first).
// A source without positions writes no index file. The phrase count.
std::int32_t BuildIndex(PhraseSource& source, platform::Files& files, std::string_view indexName);
// Entry n (from 1) of the index file; -1 with an error left pending when there is none.
std::int32_t ReadIndexEntry(platform::Files& files, std::string_view indexName, std::int32_t n);
// Starts the source over so that the next phrase read is phrase n: through its entry in the
// index file where the source has positions, else by reading the phrases before it.
void GoToPhrase(PhraseSource& source, platform::Files& files, std::string_view indexName,
                std::int32_t n);

}  // namespace mottario::phrases
