/*
 * Implements the scripted and recording doubles, the temporary directory and the helpers that turn
 * console rows into strings. The scripted sources hand out their queued items from the front and
 * use each once. TempDir makes its folder when constructed and passes its reads and writes to
 * ReadBytes and WriteBytes. The Screen functions call the matching Row function for rows 1 to the
 * last non-blank one.
 */
#include "platform_testing/fake_host.h"

#include "platform/blanks.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace mottario::testing {

void ScriptedBytes::Add(std::string_view bytes, bool typedAhead) {
  for (char c : bytes)
    bytes_.push_back({static_cast<std::uint8_t>(c), typedAhead});
}

// The timeout is ignored: an empty script answers at once with no byte.
std::optional<std::uint8_t> ScriptedBytes::ReadByte(int /*timeoutMs*/) {
  if (bytes_.empty())
    return std::nullopt;
  const std::uint8_t b = bytes_.front().value;
  bytes_.pop_front();
  return b;
}

// Looks at the front byte alone, so a typed-ahead byte behind an ordinary one does not count as
// waiting until that one is read.
bool ScriptedBytes::ByteWaiting() {
  return !bytes_.empty() && bytes_.front().typedAhead;
}

// An unset variable and one set to nothing look the same to the caller.
std::string FakeProcess::Environment(std::string_view name) {
  auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

std::string FakeMessages::Text(std::string_view italian) {
  const auto found = translations.find(italian);
  return found != translations.end() ? found->second : std::string(italian);
}

// The bound is recorded before anything else. A bound of 0 or 1 gives 0 and leaves the script
// untouched; otherwise a scripted 7 under bound 5 gives 2.
std::uint32_t ScriptedRandom::Below(std::uint32_t bound) {
  bounds.push_back(bound);
  if (bound <= 1)
    return 0;
  if (!values.empty()) {
    const std::uint32_t v = values.front();
    values.pop_front();
    return v % bound;
  }
  return fallback.Below(bound);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mottario-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name only after this call.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  // Give back write permission so read-only fixtures can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The entry is changed before the iterator steps on, so a locked folder is opened up before
    // the walk goes down into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  WriteBytes(path_ / name, bytes);
}

std::string TempDir::Read(std::string_view name) const {
  return ReadBytes(path_ / name);
}

bool TempDir::Exists(std::string_view name) const {
  return std::filesystem::exists(path_ / name);
}

std::string RowText(const platform::Console& console, int row) {
  std::string text;
  for (const platform::Cell& cell : platform::WithoutTrailingBlanks(console.RowCells(row))) {
    // A cell of width 0 adds nothing, not even "?", so the text can be shorter than the columns it
    // covers.
    if (cell.width == 0)
      continue;
    const platform::Cp437Text byte = platform::Cp437FromUnicode(cell.ch);
    text += byte.match == platform::Cp437Match::Exact ? byte.text : "?";
  }
  return text;
}

std::string RowUtf8(const platform::Console& console, int row) {
  return platform::CellsText(platform::WithoutTrailingBlanks(console.RowCells(row)));
}

std::vector<std::string> ScreenRows(const platform::Console& console) {
  std::vector<std::string> rows;
  const int last = console.LastNonBlankRow();
  for (int row = 1; row <= last; ++row)
    rows.push_back(RowText(console, row));
  return rows;
}

std::vector<std::string> ScreenUtf8Rows(const platform::Console& console) {
  std::vector<std::string> rows;
  const int last = console.LastNonBlankRow();
  for (int row = 1; row <= last; ++row)
    rows.push_back(RowUtf8(console, row));
  return rows;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mottario::testing
