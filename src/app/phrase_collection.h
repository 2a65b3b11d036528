// The phrase files of one run: those named on the command line and those in the folders named
// there, each with the share of the runs it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/collection_summary.h"
#include "app/file_names.h"
#include "cmdline/command_line.h"
#include "platform/files.h"

namespace mottario::app {

// The most entries a folder may hold (its state files and other files included): a folder
// with more is refused whole, never read in part.
inline constexpr std::size_t kMostFolderEntries = 100000;

struct CollectedFile {
  // given: as typed (a folder's file: the folder as typed, "/", its name); full: where it
  // lies; its usage and index files beside it, not yet placed.
  PhraseFileNames names;
  std::size_t group = 0;  // the share it is drawn in
  // The phrase file's version as the collection found it, where the file service tells it.
  std::optional<platform::FileVersion> version;
  // What the collection's summary knows of it, where the summary holds it under this name and
  // this version: its names are then those the summary keeps (their kind not looked for
  // again), and whether its usage file is as the summary left it is for the run to check.
  std::optional<MemberState> known;
};

struct Collection {
  std::vector<CollectedFile> files;
  // The percent of the runs of each share, in the order typed: one share of 100 holding every
  // file when the command line gives none.
  std::vector<double> groupPercents;
  // For each entry, in the order typed: the indexes in files of the phrase and cookie files
  // it stands for (a file met first under an earlier entry is that one's). Empty for a file
  // that is none and for a folder that holds none.
  std::vector<std::vector<std::size_t>> entryFiles;
  // The name as typed of a folder that holds more than kMostFolderEntries entries: its files
  // are left out, and the run is to say so.
  std::optional<std::string> overfullFolder;
  // The files of the folders that are no phrase or cookie file, each with its version, for the
  // summary; and whether any of them was looked into by this run (the summary did not hold it).
  std::vector<SummaryMember> passedOver;
  bool passedOverChanged = false;
};

// Whether a file of a folder is left out by its name alone: a hidden one, and the files that
// keep state or indexes beside phrase files (.dat .USO .USS .UCO .UCS .u8, in any case).
bool LeftOutOfFolder(std::string_view name);

// The files of the entries, in order: a named file itself where it is a phrase or cookie file
// (DerivePhraseFileNames), a folder's phrase and cookie files directly in it (no subfolder, none
// left out by LeftOutOfFolder, symbolic links followed) in name order, every one of them; a
// folder of more than kMostFolderEntries entries gives none, and is named in overfullFolder. A
// file met a second time is left where it was first met. Each entry is a share of its own when
// shares are given, but for one that joins the one before it (cmdline::NamedEntry). Each file
// is looked at once for its attributes and version; one that the summary (where there is one)
// holds under its name and version is taken as the summary has it.
Collection CollectPhraseFiles(platform::Files& files, std::span<const cmdline::NamedEntry> entries,
                              bool sharesGiven, const CollectionSummary* summary = nullptr);

// -e: every file a share of its own, each cycling on its own. The percent of a share (100 when
// none are given) is split evenly among the entries that draw in it (a folder's offensive
// cookies an entry of their own, as fortune takes its two folders), and an entry's part evenly
// among the files first met under it.
void GiveEqualShares(Collection& collection, std::span<const cmdline::NamedEntry> entries);

// The message about the first entry that stands for no saying, naming it as typed: a file that
// is no phrase or cookie file, one whose count (sayings[i] for files[i]) is 0, or a folder none
// of whose files holds a saying; nothing when each entry holds one. Without the counts
// (nullopt), only an entry that stands for no phrase or cookie file at all is told of.
std::optional<std::string> EntryWithoutSayings(
    platform::Messages& messages, const Collection& collection,
    std::span<const cmdline::NamedEntry> entries,
    std::optional<std::span<const std::int32_t>> sayings);

}  // namespace mottario::app
