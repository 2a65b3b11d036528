#include "cmdline/locate.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/messages.h"

namespace mottario::cmdline {
namespace {

constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";

// The name as it lies on disk when a file opens under it in the mode; nothing otherwise.
std::optional<std::string> Opens(platform::FileNames& files, std::string_view name,
                                 platform::OpenMode mode) {
  if (name.empty())
    return std::nullopt;
  std::optional<std::string> found = files.OpenableAs(name, mode);
  files.FetchError();
  return found;
}

std::optional<std::string> OpensForWriting(platform::FileNames& files, std::string_view name) {
  return Opens(files, name, platform::OpenMode::ReadWrite);
}

std::optional<std::string> OpensForReading(platform::FileNames& files, std::string_view name) {
  return Opens(files, name, platform::OpenMode::Read);
}

// The program's directory: its path up to and including the last "/"; empty when the system
// gives no such path.
std::string ProgramDirectory(platform::Process& process) {
  const std::string path = process.ProgramPath();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// The directory above one that ends in "/", itself ending in "/": the install prefix of a
// program in its bin directory. The program's path comes from the system with no "." or ".."
// in it and no symbolic link on the way, so the parent is found by the text alone.
std::string ParentDirectory(std::string_view directory) {
  if (directory.size() < 2)
    return {};
  const std::size_t slash = directory.rfind('/', directory.size() - 2);
  return slash == std::string_view::npos ? std::string{}
                                         : std::string(directory.substr(0, slash + 1));
}

// The entries of a list of directories separated by ":"; empty entries left out. Only
// absolute entries count where relative ones have no meaning (the XDG lists).
std::vector<std::string> Entries(std::string_view list, bool absoluteOnly) {
  std::vector<std::string> entries;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    if (!entry.empty() && (!absoluteOnly || entry.starts_with('/')))
      entries.emplace_back(entry);
  }
  return entries;
}

// The folder without the "/" at its end (the root stays "/").
std::string WithoutFinalSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

// Adds the folder unless the list holds it already.
void AddOnce(std::vector<std::string>& folders, std::string folder) {
  folder = WithoutFinalSlash(std::move(folder));
  if (std::find(folders.begin(), folders.end(), folder) == folders.end())
    folders.push_back(std::move(folder));
}

// The directories an installed copy keeps its phrase files in, in the order they are tried.
std::vector<std::string> DataDirectories(platform::Process& process) {
  std::vector<std::string> directories;
  const std::string dataHome = process.Environment("XDG_DATA_HOME");
  const std::string home = process.Environment("HOME");
  if (dataHome.starts_with('/'))
    directories.push_back(JoinPath(dataHome, "mottario"));
  else if (!home.empty())
    directories.push_back(JoinPath(home, ".local/share/mottario"));
  for (const std::string& folder : SystemDataFolders(process))
    directories.push_back(JoinPath(folder, "mottario"));
  return directories;
}

// The name found under the candidate, when it opens in the mode and, where asked, reads as
// phrases.
std::optional<std::string> Candidate(platform::Files& files, const std::string& candidate,
                                     platform::OpenMode mode, PhraseFileTest isPhraseFile) {
  std::optional<std::string> found = Opens(files, candidate, mode);
  if (found && isPhraseFile != nullptr && !isPhraseFile(files, *found))
    found.reset();
  return found;
}

// The name of the file found, as it lies on disk.
std::optional<std::string> Search(platform::Services& host, std::string_view name,
                                  PhraseFileTest isPhraseFile) {
  if (std::optional<std::string> found = OpensForWriting(host.files, name))
    return found;
  const bool bare = name.find('/') == std::string_view::npos;
  if (bare) {
    const std::string directory = ProgramDirectory(host.process);
    if (std::optional<std::string> found =
            directory.empty() ? std::nullopt
                              : Candidate(host.files, directory + std::string(name),
                                          platform::OpenMode::ReadWrite, isPhraseFile))
      return found;
  }
  // Read-only files are found from here on.
  if (std::optional<std::string> found = OpensForReading(host.files, name))
    return found;
  if (!bare)
    return std::nullopt;
  // An empty PATH entry stands for the current directory, where the name itself was tried.
  std::vector<std::string> folders = Entries(host.process.Environment("PATH"), false);
  for (std::vector<std::string> more : {DataDirectories(host.process), CookieFolders(host.process)})
    folders.insert(folders.end(), more.begin(), more.end());
  for (const std::string& folder : folders) {
    if (std::optional<std::string> found =
            Candidate(host.files, JoinPath(folder, name), platform::OpenMode::Read, isPhraseFile))
      return found;
  }
  return std::nullopt;
}

// Whether a folder stands under the name and can be listed.
bool Listable(platform::FileNames& files, std::string_view name) {
  const std::optional<platform::FileAttributes> attributes = files.Attributes(name);
  return attributes && attributes->directory && files.CanListDirectory(name);
}

}  // namespace

bool IsOffensiveFolder(std::string_view path) {
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  return path.substr(path.rfind('/') + 1) == kOffensiveFolder;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && joined.back() != '/')
    joined += '/';
  joined += name;
  return joined;
}

std::vector<std::string> SystemDataFolders(platform::Process& process) {
  std::string dataDirs = process.Environment("XDG_DATA_DIRS");
  if (dataDirs.empty())
    dataDirs = kDefaultDataDirs;
  std::vector<std::string> folders;
  for (std::string& entry : Entries(dataDirs, true))
    AddOnce(folders, std::move(entry));
  const std::string prefix = ParentDirectory(ProgramDirectory(process));
  if (!prefix.empty())
    AddOnce(folders, prefix + "share");
  return folders;
}

std::vector<std::string> SharedDataFolders(platform::Process& process) {
  std::vector<std::string> folders = SystemDataFolders(process);
  for (std::string& entry : Entries(kDefaultDataDirs, true))
    AddOnce(folders, std::move(entry));
  return folders;
}

std::vector<std::string> CookieFolders(platform::Process& process) {
  std::vector<std::string> fortunes;
  for (const std::string& folder : SystemDataFolders(process))
    fortunes.push_back(JoinPath(folder, "games/fortunes"));
  std::vector<std::string> folders;
  for (const std::string& language : platform::LocaleLanguages(process)) {
    for (const std::string& folder : fortunes)
      folders.push_back(JoinPath(folder, language));
  }
  folders.insert(folders.end(), fortunes.begin(), fortunes.end());
  return folders;
}

std::optional<std::string> LocatePhraseFile(platform::Services& host, std::string_view name,
                                            PhraseFileTest isPhraseFile) {
  return Search(host, name, isPhraseFile);
}

std::optional<std::string> LocatePhraseFolder(platform::Services& host, std::string_view name) {
  std::optional<std::string> found;
  if (name.empty())
    return found;
  if (Listable(host.files, name)) {
    found = std::string(name);
  } else if (name.find('/') == std::string_view::npos) {
    std::vector<std::string> folders = DataDirectories(host.process);
    const std::vector<std::string> cookieFolders = CookieFolders(host.process);
    folders.insert(folders.end(), cookieFolders.begin(), cookieFolders.end());
    for (const std::string& directory : folders) {
      std::string candidate = JoinPath(directory, name);
      if (Listable(host.files, candidate)) {
        found = std::move(candidate);
        break;
      }
    }
  }
  if (found)
    found = host.files.FoundName(*found).value_or(*found);
  return found;
}

LocateFailure WhyNotFound(platform::Files& files, std::string_view name) {
  LocateFailure failure = LocateFailure::NotFound;
  if (!name.empty()) {
    const std::optional<platform::FileAttributes> attributes = files.Attributes(name);
    if (attributes && attributes->directory) {
      failure = LocateFailure::Directory;
    } else if (attributes) {
      const platform::Files::Handle handle = files.Open(name, platform::OpenMode::Read);
      if (handle != platform::Files::kNoHandle)
        files.Close(handle);
      else if (files.FetchError() == platform::fileerror::kAccessDenied)
        failure = LocateFailure::Unreadable;
    }
  }
  files.FetchError();
  return failure;
}

}  // namespace mottario::cmdline
