#include "app/phrase_collection.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "app/file_names.h"
#include "cmdline/locate.h"
#include "platform/letters.h"

namespace mottario::app {
namespace {

constexpr std::string_view kLeftOutExtensions[] = {".dat", ".uso", ".uss", ".uco", ".ucs", ".u8"};

}  // namespace

bool LeftOutOfFolder(std::string_view name) {
  if (name.empty() || name.front() == '.')
    return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return false;
  const std::string_view extension = name.substr(dot);
  return std::any_of(
      std::begin(kLeftOutExtensions), std::end(kLeftOutExtensions),
      [&](std::string_view left) { return platform::SameIgnoringCase(extension, left); });
}

Collection CollectPhraseFiles(platform::Files& files, std::span<const cmdline::NamedEntry> entries,
                              bool sharesGiven) {
  Collection collection;
  std::set<std::string, std::less<>> met;
  const auto add = [&](std::string_view shown, std::string_view found) {
    std::optional<PhraseFileNames> names = DerivePhraseFileNames(files, shown, found);
    if (!names || !met.insert(names->full).second)
      return;
    collection.files.push_back({std::move(*names), collection.groupPercents.size() - 1});
  };
  if (!sharesGiven)
    collection.groupPercents.push_back(100);
  for (const cmdline::NamedEntry& entry : entries) {
    if (sharesGiven)
      collection.groupPercents.push_back(entry.share);
    if (!entry.folder) {
      add(entry.typedName, entry.foundName);
      continue;
    }
    const std::optional<std::vector<std::string>> names =
        files.ListDirectory(entry.foundName, kMostFolderEntries + 1);
    if (!names)
      continue;
    if (names->size() > kMostFolderEntries) {
      if (!collection.overfullFolder)
        collection.overfullFolder = entry.typedName;
      continue;
    }
    for (const std::string& name : *names) {
      if (LeftOutOfFolder(name))
        continue;
      const std::string found = cmdline::JoinPath(entry.foundName, name);
      const std::optional<platform::FileAttributes> attributes = files.Attributes(found);
      if (!attributes || attributes->directory)
        continue;
      // A phrase file by its extension, or a cookie file by its first bytes.
      add(cmdline::JoinPath(entry.typedName, name), found);
    }
  }
  return collection;
}

}  // namespace mottario::app
