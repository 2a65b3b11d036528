// The three files that belong together: the phrase file, its usage file and its index file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bounded_string.h"

namespace mottario::app {

enum class PhraseFileKind { Text, Compressed };

struct PhraseFileNames {
  std::string given;  // as handed over by the command line, for messages and titles
  std::string full;   // the phrase file, opened and measured under this name
  std::string usage;  // the usage file (.USO)
  std::string index;  // the index file (.USS)
  PhraseFileKind kind = PhraseFileKind::Text;
};

// A phrase file name taken apart: the directory up to and including the last "/", the name up
// to the first "." after it (8 characters kept), and the extension from that "." on (4 kept).
// The directory is kept whole: cut short it would name another directory, and the usage and
// index files would be written there.
struct FileNameParts {
  String255 directory;
  BoundedString<8> name;
  BoundedString<4> extension;
};

FileNameParts SplitFileName(std::string_view givenName);

// The names derived from the given one and the kind of phrase file; nothing when the
// extension is none of the program's.
std::optional<PhraseFileNames> DerivePhraseFileNames(std::string_view givenName);

}  // namespace mottario::app
