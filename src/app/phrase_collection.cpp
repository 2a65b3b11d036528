#include "app/phrase_collection.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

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
  std::map<std::string, std::size_t, std::less<>> met;
  const auto add = [&](std::string_view shown, std::string_view found) {
    std::optional<PhraseFileNames> names = DerivePhraseFileNames(files, shown, found);
    if (!names)
      return;
    const auto [at, first] = met.emplace(names->full, collection.files.size());
    collection.entryFiles.back().push_back(at->second);
    if (first)
      collection.files.push_back({std::move(*names), collection.groupPercents.size() - 1});
  };
  if (!sharesGiven)
    collection.groupPercents.push_back(100);
  for (const cmdline::NamedEntry& entry : entries) {
    collection.entryFiles.emplace_back();
    if (sharesGiven)
      collection.groupPercents.push_back(entry.share);
    if (!entry.folder) {
      add(entry.typedName, entry.foundName);
      continue;
    }
    const std::optional<std::vector<std::string>> names =
        files.ListDirectory(entry.foundName, kMostFolderEntries);
    if (!names)
      continue;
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

std::optional<std::string> EntryWithoutSayings(
    const Collection& collection, std::span<const cmdline::NamedEntry> entries,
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
      return "La Cartella \"" + shown + "\" Non Contiene Frasi";
    if (members.empty())
      return "Il File \"" + shown + "\" Non \x8A un File di Frasi";
    return "Il File \"" + shown + "\" Non Contiene Frasi";
  }
  return std::nullopt;
}

}  // namespace mottario::app
