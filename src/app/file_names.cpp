#include "app/file_names.h"

namespace mottario::app {
namespace {

// The kind of phrase file by its extension, compared exactly: nothing when it is none of ours.
std::optional<PhraseFileKind> DecideKind(std::string_view extension) {
  if (extension == ".MOT" || extension == ".TXT")
    return PhraseFileKind::Text;
  if (extension == ".CMP")
    return PhraseFileKind::Compressed;
  return std::nullopt;
}

}  // namespace

FileNameParts SplitFileName(std::string_view givenName) {
  FileNameParts parts;
  const std::size_t slash = givenName.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  parts.directory = givenName.substr(0, nameStart);
  const std::string_view rest = givenName.substr(nameStart);
  const std::size_t dot = rest.find('.');
  parts.name = rest.substr(0, dot);
  if (dot != std::string_view::npos)
    parts.extension = rest.substr(dot);
  return parts;
}

std::optional<PhraseFileNames> DerivePhraseFileNames(std::string_view givenName) {
  const String255 given(givenName);
  const FileNameParts parts = SplitFileName(given);
  const std::optional<PhraseFileKind> kind = DecideKind(parts.extension);
  if (!kind)
    return std::nullopt;
  PhraseFileNames names;
  names.given = given.View();
  names.kind = *kind;
  const std::string stem = std::string(parts.directory.View()) + std::string(parts.name.View());
  names.full = stem + std::string(parts.extension.View());
  names.usage = stem + ".USO";
  names.index = stem + ".USS";
  return names;
}

}  // namespace mottario::app
