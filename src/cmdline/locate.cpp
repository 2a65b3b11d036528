#include "cmdline/locate.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace mottario::cmdline {
namespace {

// Longest directory of the running program.
constexpr std::size_t kMaxDirectory = 67;

using Directory = BoundedString<kMaxDirectory>;
using SystemName = BoundedString<platform::kMaxSystemName>;

// The program's directory: its path up to and including the last "/". Nothing when the
// system gives no such path, or when the directory does not fit, since a cut directory
// names another one.
std::optional<Directory> ProgramDirectory(platform::Process& process) {
  const std::string path = process.ProgramPath();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return std::nullopt;
  const std::string_view directory = std::string_view(path).substr(0, slash + 1);
  if (directory.size() > kMaxDirectory)
    return std::nullopt;
  return Directory{directory};
}

// Whether a name along PATH names a file: it has attributes and is no directory. Looks only
// at the entry, so a file that cannot be opened for writing is found too.
bool NamesAFile(platform::Files& files, std::string_view candidate) {
  const std::optional<platform::FileAttributes> attributes = files.Attributes(candidate);
  files.FetchError();
  return attributes && !attributes->directory;
}

// The PATH entry joined with the name; nothing when the join is too long to hand to the
// system whole.
std::optional<SystemName> JoinPathEntry(std::string_view entry, std::string_view name) {
  const bool needsSlash = !entry.empty() && entry.back() != '/';
  if (entry.size() + (needsSlash ? 1 : 0) + name.size() > platform::kMaxSystemName) {
    return std::nullopt;
  }
  SystemName joined(entry);
  if (needsSlash)
    joined.Append('/');
  joined.Append(name);
  return joined;
}

bool SearchPath(platform::Services& host, String255& name) {
  if (name.Size() <= platform::kMaxSystemName && NamesAFile(host.files, name))
    return true;
  const std::string path = host.process.Environment("PATH");
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // An empty entry stands for the current directory, where the name itself was tried.
    if (entry.empty())
      continue;
    const std::optional<SystemName> candidate = JoinPathEntry(entry, name);
    if (candidate && NamesAFile(host.files, *candidate)) {
      name = *candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CanOpenFile(platform::Files& files, std::string_view name) {
  if (name.empty())
    return false;
  // A longer name would be cut on its way to the system and could open another file.
  if (name.size() > platform::kMaxSystemName)
    return false;
  const platform::Files::Handle handle = files.Open(name, platform::OpenMode::ReadWrite);
  const bool opened = handle != platform::Files::kNoHandle;
  if (opened)
    files.Close(handle);
  files.FetchError();
  return opened;
}

bool LocatePhraseFile(platform::Services& host, String255& name) {
  if (CanOpenFile(host.files, name))
    return true;

  // The directory keeps its final "/", so the name is joined to it directly.
  if (const std::optional<Directory> directory = ProgramDirectory(host.process)) {
    String255 joined(*directory);
    joined.Append(name);
    if (CanOpenFile(host.files, joined)) {
      name = joined;
      return true;
    }
  }

  return SearchPath(host, name);
}

}  // namespace mottario::cmdline
