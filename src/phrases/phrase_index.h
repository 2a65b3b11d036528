// The index file of phrase offsets (.USS), the compressed file's index of places in its bit
// stream (.UCS), and going to a phrase by its number.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "phrases/line_source.h"
#include "platform/files.h"

namespace mottario::phrases {

// The phrases a phrase file can have counted: the usage table marks no more. Phrases beyond
// them, and those of a text file whose start line ends past the first 2 GiB (where a 32-bit
// index entry cannot point), are not counted or indexed: no run can draw them.
inline constexpr std::int32_t kMaxCountedPhrases = 524280;

struct IndexBuild {
  std::int32_t phraseCount = 0;
  // The index file now holds an entry for every phrase counted (always for a source without
  // positions that is not a compressed file, which needs none).
  bool indexWhole = false;
};

// Reads the source from its start, counts its phrases (a phrase has at least one line, so a
// file of notes and empty lines has none) and, for a source with positions, writes the index
// file afresh under indexName: the byte offset of each phrase's start line (0 for the first).
// For a compressed file each entry is instead the 8-byte record of the place in the bit stream
// where the phrase's start line begins (compressed::StoreCoderPosition). Another source
// without positions writes no index file. The index file's failures are told by indexWhole
// alone: they leave no error pending and never cut the count short.
IndexBuild BuildPhraseIndex(PhraseSource& source, platform::Files& files,
                            std::string_view indexName);
// The same, with each phrase's print handed to prints, in file order (one for each phrase
// counted, none for those the limits leave out). For a text or cookie file with positions the
// print is the XXH3 hash of the phrase's bytes as stored, from its start up to the next
// phrase's start, the last one's up to the end of the file (or the Ctrl-Z that ends a text
// file), taken after the count's scans by one more read of those bytes. Another source's
// phrases are read whole (as the line source delivers them, a text file's author not split
// off) and the print is their SayingPrint.
IndexBuild BuildPhraseIndex(PhraseSource& source, platform::Files& files,
                            std::string_view indexName,
                            const std::function<void(std::uint64_t)>& prints);
// The phrase count of BuildPhraseIndex.
std::int32_t BuildIndex(PhraseSource& source, platform::Files& files, std::string_view indexName);
// Entry n (from 1) of the index file, which is opened for reading only; -1 with an error left
// pending when there is none.
std::int32_t ReadIndexEntry(platform::FileHandles& files, std::string_view indexName,
                            std::int32_t n);
// Whether entry, as phrase n's entry, lies where BuildPhraseIndex puts one in the phrase file
// phraseFile: 0 for phrase 1; else inside the file, either at the start of a line (behind a
// CR or an LF) or on the CR (or CR LF) that ends the line before it, as indexes of old
// collections have it, and that line starts a phrase (it is not empty, a note or a
// continuation). Leaves the pending error as it was.
bool EntryAtPhraseStart(platform::FileHandles& files, std::string_view phraseFile,
                        std::int32_t entry, std::int32_t n);
// The same, read through `open`, a handle of that file, where it is one (its position is left
// as it was).
bool EntryAtPhraseStart(platform::FileHandles& files, std::string_view phraseFile,
                        platform::Files::Handle open, std::int32_t entry, std::int32_t n);
// Whether the index file and a phrase count of count hold together with the phrase file: the
// index holds 4 bytes for each phrase, and its last entry starts the file's last phrase (or
// the last one the limits let be counted). For a compressed file: 8 bytes for each phrase, and
// its last entry is a place of the file from which the last phrase is read. True for another
// source without positions, which keeps no index. Leaves the pending error as it was and the source
// anywhere.
bool IndexHoldsTogether(PhraseSource& source, platform::FileHandles& files,
                        std::string_view indexName, std::int32_t count);
// Starts the source over so that the next phrase read is phrase n: through its entry in the
// index file where the source has positions and the entry passes EntryAtPhraseStart, or where
// it is a compressed file and the entry is a place of it, else by reading the phrases before it.
// False when the index failed that check or the source has no phrase n: the table and index do not
// hold together with the file.
bool GoToPhrase(PhraseSource& source, platform::FileHandles& files, std::string_view indexName,
                std::int32_t n);
// Phrases of the source that the limits leave out of the count; reads the whole source.
std::int64_t CountPhrasesLeftOut(PhraseSource& source);

}  // namespace mottario::phrases
