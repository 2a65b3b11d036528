#include "app/file_names.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "cmdline/locate.h"
#include "phrases/cookie_format.h"
#include "phrases/phrase_reader.h"
#include "phrases/text_decoding.h"
#include "platform/letters.h"

namespace mottario::app {
namespace {

constexpr std::size_t kLongestSystemName = 255;  // bytes of one name in a directory
constexpr std::size_t kHashDigits = 16;

// The kind of phrase file by its extension, compared without regard to case: nothing when it
// is none of ours.
std::optional<PhraseFileKind> DecideKind(std::string_view extension) {
  if (platform::SameIgnoringCase(extension, ".mot") ||
      platform::SameIgnoringCase(extension, ".txt"))
    return PhraseFileKind::Text;
  if (platform::SameIgnoringCase(extension, ".cmp"))
    return PhraseFileKind::Compressed;
  return std::nullopt;
}

// The extension (lower case, with its ".") with each letter in the case of the letter at the
// same place of like.
std::string InCaseOf(std::string_view extension, std::string_view like) {
  std::string out(extension);
  for (std::size_t i = 0; i < out.size() && i < like.size(); ++i) {
    if (platform::IsUpperLetter(like[i]) && out[i] >= 'a' && out[i] <= 'z')
      out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

// Whether a text phrase file of the same name lies beside the compressed one.
bool TextFileBeside(platform::FileNames& files, const FileNameParts& parts) {
  for (std::string_view extension : {".mot", ".txt"}) {
    const std::optional<platform::FileAttributes> attributes =
        files.Attributes(parts.directory + parts.name + std::string(extension));
    if (attributes && !attributes->directory)
      return true;
  }
  return false;
}

// Whether fortune's table of the file under name (strfile's "<name>.dat") lies beside it.
bool CookieTableBeside(platform::Files& files, std::string_view name) {
  const std::optional<platform::FileAttributes> attributes =
      files.Attributes(std::string(name) + ".dat");
  return attributes && !attributes->directory;
}

// Whether the file under name is a fortune cookie file, by its first bytes (as many as decide
// a text file's encoding) and fortune's table beside it. Leaves the pending error as it was.
bool IsCookieFile(platform::Files& files, std::string_view name) {
  const std::optional<platform::FileAttributes> attributes = files.Attributes(name);
  if (!attributes || attributes->directory)
    return false;
  const platform::ErrorScope quiet(files);
  const platform::Files::Handle handle = files.Open(name, platform::OpenMode::Read);
  if (handle == platform::Files::kNoHandle)
    return false;
  // One byte beyond the head tells whether the head is the whole file.
  // A shorter file's read leaves an error that the scope drops.
  std::vector<std::uint8_t> head(phrases::kEncodingHead + 1);
  const std::size_t total = files.ReadRecord(handle, head);
  files.Close(handle);
  const bool wholeFile = total <= phrases::kEncodingHead;
  return phrases::LooksLikeCookieFile(
      std::span<const std::uint8_t>(head).first(std::min(total, phrases::kEncodingHead)), wholeFile,
      CookieTableBeside(files, name));
}

std::optional<PhraseFileNames> Derive(std::string_view typedName, std::string_view foundName,
                                      platform::Files* files) {
  const FileNameParts parts = SplitFileName(foundName);
  const std::optional<PhraseFileKind> kind = DecideKind(parts.extension);
  if (!kind) {
    if (files == nullptr || !IsCookieFile(*files, foundName))
      return std::nullopt;
    PhraseFileNames names;
    names.given = typedName;
    names.full = foundName;
    names.kind = PhraseFileKind::Cookie;
    names.coding = CookieCodingOf(foundName);
    names.usage = std::string(foundName) + ".uso";
    names.index = std::string(foundName) + ".uss";
    return names;
  }
  PhraseFileNames names;
  names.given = typedName;
  names.full = foundName;
  names.kind = *kind;
  const std::string stem = parts.directory + parts.name;
  const bool apart =
      *kind == PhraseFileKind::Compressed && files != nullptr && TextFileBeside(*files, parts);
  names.usage = stem + InCaseOf(apart ? ".uco" : ".uso", parts.extension);
  // A compressed file's index is of its own format, so never under a text index's name.
  const bool compressedIndex = *kind == PhraseFileKind::Compressed;
  names.index = stem + InCaseOf(compressedIndex ? ".ucs" : ".uss", parts.extension);
  return names;
}

// The escaped path followed by the suffix, hashed when it would be too long for one name.
std::string StateFileName(std::string_view path, std::string_view escaped,
                          std::string_view suffix) {
  if (escaped.size() + suffix.size() <= kLongestSystemName)
    return std::string(escaped) + std::string(suffix);
  const std::size_t tail = kLongestSystemName - 1 - kHashDigits - suffix.size();
  return "#" + HashDigits(path) + std::string(escaped.substr(escaped.size() - tail)) +
         std::string(suffix);
}

// The phrase files that come before this one in the order of owners and may derive its very
// names: a ".TXT" has its ".MOT" before it, a cookie file its name with each text and
// compressed extension; a ".MOT" or a ".CMP" has none.
std::vector<std::string> EarlierNamesakes(const PhraseFileNames& names) {
  if (names.kind == PhraseFileKind::Cookie)
    return {names.full + ".mot", names.full + ".txt", names.full + ".cmp"};
  const FileNameParts parts = SplitFileName(names.full);
  if (names.kind == PhraseFileKind::Text && platform::SameIgnoringCase(parts.extension, ".txt"))
    return {parts.directory + parts.name + InCaseOf(".mot", parts.extension)};
  return {};
}

// Whether a phrase file lies under one of the names and derives a state file name that
// matches the given one (exactly, or without regard to case).
bool AnyDerives(platform::Files& files, std::span<const std::string> candidates,
                std::string_view stateName, bool ignoringCase) {
  const auto same = [&](std::string_view name) {
    return ignoringCase ? platform::SameIgnoringCase(name, stateName) : name == stateName;
  };
  return std::any_of(candidates.begin(), candidates.end(), [&](const std::string& candidate) {
    const std::optional<PhraseFileNames> other = Derive(candidate, candidate, &files);
    return other && (same(other->usage) || same(other->index));
  });
}

// The other phrase files of the folder that may derive, without regard to case, the state
// file found under the name: its stem with each extension of ours, and the stem alone (a
// cookie file), in every case the folder holds them.
std::vector<std::string> NamesakesIgnoringCase(platform::FileNames& files,
                                               std::string_view stateName,
                                               std::string_view phraseFile) {
  const FileNameParts parts = SplitFileName(stateName);
  const std::string stem = parts.directory + parts.name;
  std::vector<std::string> found;
  for (std::string_view extension : {".mot", ".txt", ".cmp", ""}) {
    for (std::string& variant : files.CaseVariants(stem + std::string(extension))) {
      if (variant != phraseFile && files.FileAsWritten(variant))
        found.push_back(std::move(variant));
    }
  }
  return found;
}

// What a state file beside the phrase file is to the run. It is looked for in the forms its
// name takes there (as derived, or all in one case, as old collections have them), never by
// listing the folder; name becomes the one it is found under. A file found only in another
// case that another phrase file of the folder derives (A.USO beside a.mot and A.MOT) is that
// one's: this one's is missing, and is made under its own name, as written.
platform::OwnFile StatusBeside(platform::Files& files, std::string& name,
                               std::string_view phraseFile) {
  const platform::OwnFile asWritten = files.OwnFileStatusAsWritten(name);
  if (asWritten != platform::OwnFile::Missing)
    return asWritten;
  std::optional<std::string> found = files.FoundOwnName(name);
  if (!found)
    return platform::OwnFile::Missing;
  // The folder is listed (once a run) for the phrase files that may derive it too.
  if (AnyDerives(files, NamesakesIgnoringCase(files, *found, phraseFile), *found, true)) {
    files.KeepAsWritten(name);
    return platform::OwnFile::Missing;
  }
  name = std::move(*found);
  return files.OwnFileStatusAsWritten(name);
}

// The absolute path with each ".." taking away the component before it, by the text alone.
std::string WithoutParentSteps(std::string_view absolutePath) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start < absolutePath.size()) {
    std::size_t end = absolutePath.find('/', start);
    if (end == std::string_view::npos)
      end = absolutePath.size();
    const std::string_view component = absolutePath.substr(start, end - start);
    if (component == "..") {
      if (!components.empty())
        components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view component : components) {
    out += '/';
    out += component;
  }
  return out.empty() ? "/" : out;
}

// A state file's name in the state directory. The state folder's names are the program's own:
// where missing, they are not looked for in other cases.
void MoveToStateDirectory(platform::FileNames& files, std::string& name,
                          const std::string& inStateDirectory) {
  name = inStateDirectory;
  files.FoundOwnName(name);
}

// What lies under a name of the state directory, which becomes the name aside where something
// not of the user's own lies under it.
platform::OwnFile StatusInStateDirectory(platform::FileNames& files, std::string& name) {
  const platform::OwnFile status = files.OwnFileStatusAsWritten(name);
  if (status != platform::OwnFile::Unusable)
    return status;
  name = StateFileAside(name);
  return files.OwnFileStatusAsWritten(name);
}

}  // namespace

std::string HashDigits(std::string_view text) {
  std::uint64_t hash = 14695981039346656037u;
  for (char c : text) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 1099511628211u;
  }
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out(kHashDigits, '0');
  for (std::size_t i = kHashDigits; i-- > 0; hash >>= 4)
    out[i] = kDigits[static_cast<std::size_t>(hash & 0xF)];
  return out;
}

FileNameParts SplitFileName(std::string_view givenName) {
  FileNameParts parts;
  const std::size_t slash = givenName.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  parts.directory = givenName.substr(0, nameStart);
  const std::string_view rest = givenName.substr(nameStart);
  const std::size_t dot = rest.rfind('.');
  parts.name = rest.substr(0, dot);
  if (dot != std::string_view::npos)
    parts.extension = rest.substr(dot);
  return parts;
}

phrases::CookieCoding CookieCodingOf(std::string_view foundName) {
  const std::string_view folder = foundName.substr(0, foundName.rfind('/') + 1);
  return cmdline::IsOffensiveFolder(folder) ? phrases::CookieCoding::Rot13
                                            : phrases::CookieCoding::Plain;
}

std::optional<PhraseFileNames> DerivePhraseFileNames(std::string_view givenName) {
  return Derive(givenName, givenName, nullptr);
}

std::optional<PhraseFileNames> DerivePhraseFileNames(platform::Files& files,
                                                     std::string_view typedName,
                                                     std::string_view foundName) {
  return Derive(typedName, foundName, &files);
}

bool IsPhraseFile(platform::Files& files, std::string_view name) {
  const platform::ErrorScope quiet(files);
  return Derive(name, name, &files).has_value();
}

std::string StateHome(std::string_view xdgStateHome, std::string_view home) {
  if (xdgStateHome.starts_with('/'))
    return std::string(xdgStateHome);
  if (home.empty())
    return {};
  return AbsolutePath("/", std::string(home) + "/.local/state");
}

std::string AbsolutePath(std::string_view currentDirectory, std::string_view name) {
  const std::string joined = name.starts_with('/')
                                 ? std::string(name)
                                 : std::string(currentDirectory) + "/" + std::string(name);
  std::string out;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos)
      end = joined.size();
    const std::string_view component = std::string_view(joined).substr(start, end - start);
    if (!component.empty() && component != ".") {
      out += '/';
      out += component;
    }
    start = end + 1;
  }
  return out.empty() ? "/" : out;
}

StateFileNames DeriveStateFileNames(std::string_view phraseFilePath, std::string_view stateHome) {
  // "=" begins a pair that stands for one character, so no two paths give the same text (with
  // "%" doubled, "/a%/b" and "/a/%b" would both be "%a%%%b").
  std::string escaped;
  for (char c : phraseFilePath) {
    if (c == '%' || c == '=')
      escaped += '=';
    escaped += c == '/' ? '%' : c;
  }
  StateFileNames names;
  names.directory = AbsolutePath("/", std::string(stateHome) + "/mottario");
  names.usage = names.directory + "/" + StateFileName(phraseFilePath, escaped, ".uso");
  names.index = names.directory + "/" + StateFileName(phraseFilePath, escaped, ".uss");
  names.prints = names.directory + "/" + StateFileName(phraseFilePath, escaped, ".ump");
  return names;
}

std::string StateFileAside(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view directory =
      name.substr(0, slash == std::string_view::npos ? 0 : slash + 1);
  const std::string_view component = name.substr(directory.size());
  const std::size_t dot = component.rfind('.');
  const std::string_view stem = component.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : component.substr(dot);
  constexpr std::string_view kMark = "=2";
  std::string aside = std::string(stem) + std::string(kMark) + std::string(extension);
  if (aside.size() > kLongestSystemName) {
    // Too long with the mark: "#", the hash of the whole name, as much of its end as fits.
    const std::size_t tail = kLongestSystemName - 1 - kHashDigits - kMark.size() - extension.size();
    aside = "#" + HashDigits(component) + std::string(stem.substr(stem.size() - tail)) +
            std::string(kMark) + std::string(extension);
  }
  return std::string(directory) + aside;
}

StatePlaces ChooseStatePlace(const StatePlaceFacts& facts) {
  using platform::OwnFile;
  constexpr StatePlaces kBeside{StatePlace::BesidePhraseFile, StatePlace::BesidePhraseFile};
  constexpr StatePlaces kState{StatePlace::StateDirectory, StatePlace::StateDirectory};
  if (facts.inSharedData || facts.besideOwnedByAnother)
    return kState;
  const auto fitsBeside = [&](OwnFile file) {
    return file == OwnFile::Usable || (file == OwnFile::Missing && facts.besideTakesNewFiles);
  };
  // A sound usage file beside is kept whatever becomes of the index: its marks stay.
  if (facts.usageBeside == OwnFile::Usable)
    return {StatePlace::BesidePhraseFile, fitsBeside(facts.indexBeside)
                                              ? StatePlace::BesidePhraseFile
                                              : StatePlace::StateDirectory};
  if (facts.usageInStateDirectory)
    return kState;
  if (fitsBeside(facts.usageBeside) && fitsBeside(facts.indexBeside))
    return kBeside;
  return kState;
}

bool BesideOwnedByAnother(platform::Files& files, const PhraseFileNames& names) {
  const platform::ErrorScope quiet(files);
  std::vector<std::string> earlier = EarlierNamesakes(names);
  std::erase_if(earlier, [&](const std::string& name) { return !files.FileAsWritten(name); });
  return AnyDerives(files, earlier, names.usage, false) ||
         AnyDerives(files, earlier, names.index, false);
}

bool InsideFolder(std::string_view absolutePath, std::span<const std::string> folders) {
  return std::any_of(folders.begin(), folders.end(), [&](std::string_view folder) {
    while (!folder.empty() && folder.back() == '/')
      folder.remove_suffix(1);
    return absolutePath.size() > folder.size() + 1 && absolutePath.starts_with(folder) &&
           absolutePath[folder.size()] == '/';
  });
}

namespace {

// Whether the phrase file under the name, at an absolute path (empty when it is not known),
// lies in a folder of shared data: by the path's text, as it is written or with its ".."
// steps taken, or where the file really is, the links on the way followed (a link of the
// user's own to a shared folder or file). Where it really is is compared with the shared
// folders as written and with where they really are, as one may itself be reached through a
// link.
bool InSharedData(platform::FileNames& files, platform::Process& process, std::string_view name,
                  const std::string& path) {
  const std::vector<std::string> shared = cmdline::SharedDataFolders(process);
  if (!path.empty() &&
      (InsideFolder(path, shared) || InsideFolder(WithoutParentSteps(path), shared)))
    return true;
  const std::optional<std::string> resolved = files.ResolvedPath(name);
  if (!resolved)
    return false;
  if (InsideFolder(*resolved, shared))
    return true;
  std::vector<std::string> resolvedShared;
  for (const std::string& folder : shared) {
    if (std::optional<std::string> real = files.ResolvedPath(folder))
      resolvedShared.push_back(std::move(*real));
  }
  return InsideFolder(*resolved, resolvedShared);
}

// What lies beside the phrase file at an absolute path (empty when it is not known), as
// PlaceStateFiles looks at it: nothing beside a file in shared data, whose names stay as
// derived. The names become those the state files are found under.
StatePlaceFacts FactsBeside(platform::Files& files, platform::Process& process,
                            PhraseFileNames& names, const std::string& path) {
  StatePlaceFacts facts;
  facts.inSharedData = InSharedData(files, process, names.full, path);
  if (facts.inSharedData)
    return facts;
  facts.besideOwnedByAnother = BesideOwnedByAnother(files, names);
  if (facts.besideOwnedByAnother)
    return facts;  // what lies beside is another's, not looked at
  facts.usageBeside = StatusBeside(files, names.usage, names.full);
  facts.indexBeside = StatusBeside(files, names.index, names.full);
  // Whether the folder takes new files matters only for a state file missing there.
  if (facts.usageBeside == platform::OwnFile::Missing ||
      facts.indexBeside == platform::OwnFile::Missing)
    facts.besideTakesNewFiles = files.CanCreateIn(SplitFileName(names.usage).directory);
  return facts;
}

}  // namespace

void PlaceStateFiles(platform::Files& files, platform::Process& process, PhraseFileNames& names) {
  const std::string stateHome =
      StateHome(process.Environment("XDG_STATE_HOME"), process.Environment("HOME"));
  if (stateHome.empty())
    return;
  const platform::ErrorScope scope(files);
  // The current directory is asked for only where the phrase file's name is relative.
  const std::string currentDirectory =
      names.full.starts_with('/') ? std::string() : process.CurrentDirectory();
  const bool pathKnown = names.full.starts_with('/') || !currentDirectory.empty();
  const std::string path = pathKnown ? AbsolutePath(currentDirectory, names.full) : std::string();
  // The prints are the program's own: they go to the state directory whatever the usage file
  // does, so that an old collection's folder gets no new file.
  std::optional<StateFileNames> state;
  if (pathKnown) {
    state = DeriveStateFileNames(path, stateHome);
    names.prints = state->prints;
    // Its other cases are the prints of the phrase files named so ("A.MOT" beside "a.mot").
    files.KeepAsWritten(names.prints);
  }
  StatePlaceFacts facts = FactsBeside(files, process, names, pathKnown ? path : std::string());
  // A usable usage file beside the phrase file decides whatever the state directory holds:
  // the usual run of a collection in a folder of the user's looks no further.
  StatePlaces place = ChooseStatePlace(facts);
  constexpr StatePlaces kBeside{};
  if (place == kBeside && facts.usageBeside == platform::OwnFile::Usable)
    return;
  if (!state)
    return;
  // The state folder's names are the program's own, never spelt otherwise.
  facts.usageInStateDirectory =
      StatusInStateDirectory(files, state->usage) == platform::OwnFile::Usable;
  place = ChooseStatePlace(facts);
  if (place == kBeside)
    return;
  // A directory that cannot be made keeps no state: the run still shows its saying. One that
  // holds the usage file is there already.
  if (!facts.usageInStateDirectory)
    files.CreateDirectories(state->directory);
  if (place.usage == StatePlace::StateDirectory)
    MoveToStateDirectory(files, names.usage, state->usage);
  if (place.index == StatePlace::StateDirectory) {
    if (names.kind == PhraseFileKind::Compressed)
      state->index.replace(state->index.size() - 3, 3, "ucs");  // see Derive
    StatusInStateDirectory(files, state->index);
    MoveToStateDirectory(files, names.index, state->index);
  }
}

phrases::PhraseSource PhraseSourceFor(platform::FileHandles& files, platform::Heap& heap,
                                      const PhraseFileNames& names) {
  if (names.kind == PhraseFileKind::Compressed)
    return phrases::CompressedPhraseSource(files, heap, names.full);
  if (names.kind == PhraseFileKind::Cookie)
    return phrases::CookiePhraseSource(files, heap, names.full, names.coding);
  return phrases::TextPhraseSource(files, heap, names.full);
}

}  // namespace mottario::app
