#include "app/phrase_collection.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/file_names.h"
#include "cmdline/locate.h"
#include "console/markup.h"
#include "platform/letters.h"

namespace mottario::app {
namespace {

constexpr std::string_view kLeftOutExtensions[] = {".dat", ".uso", ".uss", ".uco", ".ucs", ".u8"};

}  // namespace

bool LeftOutOfFolder(std::string_view name) {
  if (name.empty() || name.front() == '.')
    return true;
  // Only the last extension counts: "frasi.txt.dat" is left out as ".dat", while "frasi.dat.txt"
  // stays.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return false;
  const std::string_view extension = name.substr(dot);
  return std::any_of(
      std::begin(kLeftOutExtensions), std::end(kLeftOutExtensions),
      [&](std::string_view left) { return platform::SameIgnoringCase(extension, left); });
}

namespace {

// A collection as its files are met: a file met again, under another name or through another
// folder, counts as the one met first.
class CollectionBuilder {
 public:
  CollectionBuilder(platform::Files& files, Collection& collection,
                    const CollectionSummary* summary)
      : files_(files), collection_(collection) {
    if (summary != nullptr) {
      for (const SummaryMember& member : summary->members)
        known_.emplace(member.path, &member);
    }
  }

  // The file under its name as shown and as found, when it is a phrase file by its extension or
  // a cookie file by its first bytes (or the summary holds it as it is now); for the entry
  // added last.
  void AddFile(std::string_view shown, std::string_view found,
               const std::optional<platform::FileVersion>& version) {
    CollectedFile file;
    file.group = collection_.groupPercents.size() - 1;
    file.version = version;
    const auto known = known_.find(found);
    if (version && known != known_.end() && known->second->state.phraseVersion == *version) {
      const SummaryMember& member = *known->second;
      if (!member.phraseFile) {
        collection_.passedOver.push_back(member);
        return;
      }
      // The prints file's name is the opening's (PlaceStateFiles), as for any file.
      file.names = {
          std::string(shown),         member.path, member.usage, member.index, {}, member.kind,
          CookieCodingOf(member.path)};
      file.known = member.state;
    } else {
      std::optional<PhraseFileNames> names = DerivePhraseFileNames(files_, shown, found);
      if (!names) {
        PassOver(found, version);
        return;
      }
      file.names = std::move(*names);
    }
    const auto [at, first] = met_.emplace(file.names.full, collection_.files.size());
    collection_.entryFiles.back().push_back(at->second);
    if (first)
      collection_.files.push_back(std::move(file));
  }

  // A file found to be no phrase file, kept for the summary where its version is known.
  void PassOver(std::string_view found, const std::optional<platform::FileVersion>& version) {
    collection_.passedOverChanged = true;
    if (!version)
      return;
    SummaryMember member;
    member.path = found;
    member.state.phraseVersion = *version;
    member.phraseFile = false;
    collection_.passedOver.push_back(std::move(member));
  }

  // A file named itself: its version looked at first.
  void AddNamedFile(std::string_view shown, std::string_view found) {
    const std::optional<platform::FileAttributes> attributes = files_.Attributes(found);
    AddFile(shown, found, attributes ? attributes->version : std::nullopt);
  }

  // The phrase and cookie files directly in the folder; a folder of more entries than the
  // bound is told of, and none of its files is taken.
  void AddFolder(const cmdline::NamedEntry& entry) {
    const std::optional<std::vector<std::string>> names =
        files_.ListDirectory(entry.foundName, kMostFolderEntries + 1);
    if (!names)
      return;
    if (names->size() > kMostFolderEntries) {
      if (!collection_.overfullFolder)
        collection_.overfullFolder = entry.typedName;
      return;
    }
    for (const std::string& name : *names) {
      if (LeftOutOfFolder(name))
        continue;
      const std::string found = cmdline::JoinPath(entry.foundName, name);
      const std::optional<platform::FileAttributes> attributes = files_.Attributes(found);
      if (attributes && !attributes->directory)
        AddFile(cmdline::JoinPath(entry.typedName, name), found, attributes->version);
    }
  }

 private:
  platform::Files& files_;
  Collection& collection_;
  std::map<std::string, std::size_t, std::less<>> met_;
  std::map<std::string_view, const SummaryMember*, std::less<>> known_;
};

}  // namespace

Collection CollectPhraseFiles(platform::Files& files, std::span<const cmdline::NamedEntry> entries,
                              bool sharesGiven, const CollectionSummary* summary) {
  Collection collection;
  CollectionBuilder builder(files, collection, summary);
  if (!sharesGiven)
    collection.groupPercents.push_back(100);
  for (const cmdline::NamedEntry& entry : entries) {
    collection.entryFiles.emplace_back();
    if (sharesGiven && !entry.joinsPrevious)
      collection.groupPercents.push_back(entry.share);
    if (entry.folder)
      builder.AddFolder(entry);
    else
      builder.AddNamedFile(entry.typedName, entry.foundName);
  }
  return collection;
}

std::optional<std::string> EntryWithoutSayings(
    platform::Messages& messages, const Collection& collection,
    std::span<const cmdline::NamedEntry> entries,
    std::optional<std::span<const std::int32_t>> sayings) {
  for (std::size_t e = 0; e < entries.size() && e < collection.entryFiles.size(); ++e) {
    const std::vector<std::size_t>& members = collection.entryFiles[e];
    const bool holdsSayings =
        !members.empty() && (!sayings || std::any_of(members.begin(), members.end(), [&](auto i) {
          return i < sayings->size() && (*sayings)[i] > 0;
        }));
    if (holdsSayings)
      continue;
    const std::string shown = console::MarkupLiteral(entries[e].typedName);
    if (entries[e].folder)
      return platform::Translate(messages, "La Cartella \"{1}\" Non Contiene Frasi", {shown});
    if (members.empty())
      return platform::Translate(messages, "Il File \"{1}\" Non \x8A un File di Frasi", {shown});
    return platform::Translate(messages, "Il File \"{1}\" Non Contiene Frasi", {shown});
  }
  return std::nullopt;
}

void GiveEqualShares(Collection& collection, std::span<const cmdline::NamedEntry> entries) {
  const std::size_t entryCount = std::min(entries.size(), collection.entryFiles.size());
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Each file belongs to the entry it was first met under; every file was met under one.
  std::vector<std::size_t> owner(collection.files.size(), kNone);
  std::vector<std::size_t> owned(entryCount, 0);
  std::vector<std::size_t> entriesOfGroup(collection.groupPercents.size(), 0);
  for (std::size_t e = 0; e < entryCount; ++e) {
    for (const std::size_t i : collection.entryFiles[e]) {
      if (owner[i] != kNone)
        continue;
      owner[i] = e;
      if (owned[e]++ == 0)
        ++entriesOfGroup[collection.files[i].group];
    }
  }
  std::vector<double> percents(collection.files.size(), 0.0);
  for (std::size_t i = 0; i < collection.files.size(); ++i) {
    if (owner[i] == kNone)
      continue;
    const std::size_t group = collection.files[i].group;
    percents[i] = collection.groupPercents[group] / static_cast<double>(entriesOfGroup[group]) /
                  static_cast<double>(owned[owner[i]]);
    collection.files[i].group = i;
  }
  collection.groupPercents = std::move(percents);
}

}  // namespace mottario::app
