// The summary of a collection (the files of a folder, or of several names): one file in the
// user's state folder that holds, for each member, what tells whether it has changed and what
// the draw needs of it, so that a run over many files looks at each of them once and opens
// only the one it draws from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_names.h"
#include "cmdline/command_line.h"
#include "platform/files.h"

namespace mottario::app {

// What the summary knows of a member beside its names: the phrase file's version when it was
// counted, its usage file's version at the end of the last turn a run of the collection took
// (nothing when there was no usage file), its sayings and those not shown in this cycle.
struct MemberState {
  platform::FileVersion phraseVersion;
  std::optional<platform::FileVersion> usageVersion;
  std::int32_t count = 0;
  std::int32_t unshown = 0;
};

// A file of the collection: a phrase file with its names, kind and state, or a file of a
// folder that is none (its version alone, so that it is not looked into again while it stays
// as it is).
struct SummaryMember {
  std::string path;  // as the collection found it (PhraseFileNames::full)
  std::string usage;
  std::string index;
  PhraseFileKind kind = PhraseFileKind::Text;
  MemberState state;
  bool phraseFile = true;
};

struct CollectionSummary {
  // What the collection was named as (PlaceSummary). A summary read under another key is
  // another collection's.
  std::string key;
  std::vector<SummaryMember> members;
};

// Where a collection's summary lives, and its key.
struct SummaryPlace {
  std::string fileName;
  std::string key;
};

// The largest summary a run reads: far above that of the largest folder a run takes.
inline constexpr std::size_t kMostSummaryBytes = 64u << 20;

// The key of the entries and the summary's name in the state folder: "<state home>/mottario/@"
// followed by 16 hexadecimal digits of the key's hash and ".usc". The key is each entry's
// absolute path and whether it is a folder, in order, after the current directory where an
// entry is named by a relative path. Nothing when no state home is known, or a relative
// entry's directory cannot be told.
std::optional<SummaryPlace> PlaceSummary(std::string_view stateHome,
                                         std::string_view currentDirectory,
                                         std::span<const cmdline::NamedEntry> entries);

// The bytes of the summary file (FORMATS.md).
std::vector<std::uint8_t> EncodeSummary(const CollectionSummary& summary);

// The check sum that ends a summary, of the bytes before it.
std::uint32_t SummaryChecksum(std::span<const std::uint8_t> bytes);

// The summary the bytes hold when they are a whole summary of the collection of this key,
// every field within its bounds and the check sum right; nothing otherwise.
std::optional<CollectionSummary> DecodeSummary(std::span<const std::uint8_t> bytes,
                                               std::string_view key);

// The summary under the name, read with at most kMostSummaryBytes; nothing when there is
// none, it cannot be read whole, or it is no summary of this key. Leaves the pending error as
// it was.
std::optional<CollectionSummary> ReadSummary(platform::FileHandles& files, std::string_view name,
                                             std::string_view key);

// Puts the summary under the name, never through a symbolic link or into another user's file:
// over the old bytes where the file is this user's own and of the same length, else in one
// step by a replacement, the state folder made first where it is missing. Failures are
// silent: the next run then counts the files it cannot vouch for. Leaves the pending error as
// it was. A summary larger than a run reads (kMostSummaryBytes) is not written.
void WriteSummary(platform::Files& files, std::string_view name, const CollectionSummary& summary);

}  // namespace mottario::app
