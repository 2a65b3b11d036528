// The files that belong together: the phrase file, its usage file and its index file, beside
// it or in the state directory.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "phrases/cookie_format.h"
#include "phrases/line_source.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/process.h"

namespace mottario::app {

enum class PhraseFileKind { Text, Compressed, Cookie };

struct PhraseFileNames {
  std::string given;  // as typed on the command line, for messages and titles
  std::string full;   // the phrase file, opened and measured under this name
  std::string usage;  // the usage file (.USO)
  std::string index;  // the index file (.USS)
  // The sayings' prints (usage/saying_prints.h), always in the state directory; empty where no
  // state home or absolute path is known.
  std::string prints;
  PhraseFileKind kind = PhraseFileKind::Text;
  // A cookie file's text as stored: rot13 for one in a folder named "off", where Debian keeps
  // fortune's offensive cookies so encoded.
  phrases::CookieCoding coding = phrases::CookieCoding::Plain;
};

// The coding of a cookie file found under the name, told by its folder alone (the ".dat" file
// that fortune reads it from is never read): rot13 when the folder it lies in is named "off".
phrases::CookieCoding CookieCodingOf(std::string_view foundName);

// The source that reads a phrase file of its kind: text, compressed or cookies.
phrases::PhraseSource PhraseSourceFor(platform::FileHandles& files, platform::Heap& heap,
                                      const PhraseFileNames& names);

// A phrase file name taken apart: the directory up to and including the last "/", the last
// component up to its last ".", and the extension from that "." on (empty when the last
// component has no "."). Nothing is cut: every part is as long as it is in the name.
struct FileNameParts {
  std::string directory;
  std::string name;
  std::string extension;
};

FileNameParts SplitFileName(std::string_view givenName);

// The names derived from the given one and the kind of phrase file; nothing when the
// extension (compared without regard to case) is none of the program's. The usage and index
// files take the phrase file's name with the extension replaced, each letter of the new
// extension in the case of the letter at its place in the phrase file's: "frasi.txt" gives
// "frasi.uso", "FRASI.MOT" gives "FRASI.USO", "Frasi.Mot" gives "Frasi.Uso".
std::optional<PhraseFileNames> DerivePhraseFileNames(std::string_view givenName);

// The same for a phrase file typed as typedName and found as foundName (where it lies and in
// the case it has on disk): the names are derived from foundName, given is typedName. A
// compressed file with a text phrase file of the same name beside it (".MOT" or ".TXT", in
// any case) keeps its marks apart from that one's, in "<name>.UCO"; alone, it has the ".USO"
// of old collections. A compressed file's index is always "<name>.UCS" (in the state
// directory, ending ".ucs" in place of ".uss"). A file whose name has none of the
// program's extensions is a fortune cookie file when its first bytes are in that format, or
// fortune's table of it lies beside it (phrases::LooksLikeCookieFile); its usage and index files
// are its name followed by ".uso" and ".uss" ("fortunes" gives "fortunes.uso").
std::optional<PhraseFileNames> DerivePhraseFileNames(platform::Files& files,
                                                     std::string_view typedName,
                                                     std::string_view foundName);

// Whether the file under the name is one the program draws from: a phrase file by its
// extension, or a cookie file by its first bytes (as DerivePhraseFileNames tells them apart).
// Leaves the pending error as it was.
bool IsPhraseFile(platform::Files& files, std::string_view name);

// The state directory's part: the usage and index files of one phrase file kept under the
// user's state home.
struct StateFileNames {
  std::string directory;  // "<state home>/mottario"
  std::string usage;
  std::string index;
  std::string prints;  // the sayings' prints, ".ump"
};

// 16 hexadecimal digits of a 64-bit hash of the text (FNV-1a): the same text always gives the
// same digits.
std::string HashDigits(std::string_view text);

// The state home: $XDG_STATE_HOME when it is an absolute path, else "<home>/.local/state";
// empty when neither is known.
std::string StateHome(std::string_view xdgStateHome, std::string_view home);

// The name as an absolute path from the current directory, with empty and "." components
// dropped ("/a//b/./c" is "/a/b/c"); ".." stays, as a symbolic link on the way may lead
// anywhere.
std::string AbsolutePath(std::string_view currentDirectory, std::string_view name);

// The usage and index files of the phrase file at an absolute path, inside the state home's
// "mottario" directory. Each is named after the whole path, "/" written as "%", "%" as "=%"
// and "=" as "==", followed by ".uso" or ".uss": two phrase files never share a name, and the
// name tells whose it is. Where such a name would pass the system's 255 bytes, it is "#", 16
// hexadecimal digits of a hash of the whole path, then the end of the escaped path that fits; no
// unhashed name begins with "#".
StateFileNames DeriveStateFileNames(std::string_view phraseFilePath, std::string_view stateHome);

// The name a file of the state directory is kept under where something not of the user's own
// lies under its own name (a folder, a symbolic link, a hard-linked or another user's file),
// which is left alone: "=2" before its extension, which no escaped path holds ("=" stands only
// before "=" or "%"), so no other phrase file's name is ever taken.
std::string StateFileAside(std::string_view name);

// Where the usage or the index file of a phrase file is kept.
enum class StatePlace { BesidePhraseFile, StateDirectory };

// Where each of the two is kept: the usage file and the index may lie apart, when the usage
// file beside the phrase file is sound and the index there cannot be kept.
struct StatePlaces {
  StatePlace usage = StatePlace::BesidePhraseFile;
  StatePlace index = StatePlace::BesidePhraseFile;
  bool operator==(const StatePlaces&) const = default;
};

// What the choice goes by: the usage and index files beside the phrase file, whether its
// directory takes new files from this user, whether a usable usage file of this phrase file is
// kept in the state directory, whether the phrase file lies in a folder of data that every
// user shares, and whether the names beside it belong to another phrase file of the folder.
struct StatePlaceFacts {
  platform::OwnFile usageBeside = platform::OwnFile::Missing;
  platform::OwnFile indexBeside = platform::OwnFile::Missing;
  bool besideTakesNewFiles = true;
  bool usageInStateDirectory = false;
  bool inSharedData = false;
  bool besideOwnedByAnother = false;
};

// The state directory for both files of a phrase file in shared data, whoever runs (root
// too): such a folder is the system's, and its users' marks are their own; likewise where the
// names beside it belong to another phrase file (BesideOwnedByAnother). Else, where a usable
// usage file lies beside it, that one is kept (so an old collection keeps its marks where they
// are), with the index beside it where it can be used or made there, else in the state
// directory. Else the state directory for both where a usage file of this phrase file is kept
// there (a later run finds the earlier runs' marks); else beside it where both files can be
// used or made there; else the state directory.
StatePlaces ChooseStatePlace(const StatePlaceFacts& facts);

// Whether the state files beside a phrase file, under the names derived from it, belong to
// another phrase file of the same folder: of phrase files whose derived names are the same
// ("x.mot" and "x.txt" both give "x.uso", a cookie file "x" too), the first in the order
// .MOT, .TXT, .CMP, cookie file owns them (a compressed file beside a text one of its name
// keeps its own ".UCO" already). Leaves the pending error as it was.
bool BesideOwnedByAnother(platform::Files& files, const PhraseFileNames& names);

// Whether the absolute path lies inside one of the folders (each absolute, with or without a
// final "/"), by its text.
bool InsideFolder(std::string_view absolutePath, std::span<const std::string> folders);

// Puts the usage and index file names where ChooseStatePlace says, for the user the program
// runs as, and the prints file's name in the state directory wherever they go: into the state
// directory (created with its parents, mode 0700, when one goes there) under the names
// DeriveStateFileNames makes from the phrase file's absolute path. A phrase file is in shared
// data when that path lies inside one of cmdline::SharedDataFolders, as it is written or with
// its ".." steps taken by the text, or when the file really lies inside one
// (FileNames::ResolvedPath: a symbolic link to a shared folder or to a file in it); the files
// beside it are then not looked at, nor where BesideOwnedByAnother. A state file of the state
// directory whose name holds something not of the user's own is kept under StateFileAside's
// name. A state file beside found only in another case that another phrase file of the folder
// derives is that one's: this one's is taken as missing, under its name as written. Names stay
// beside the phrase file when no state home is known. Leaves the pending error as it was.
void PlaceStateFiles(platform::Files& files, platform::Process& process, PhraseFileNames& names);

}  // namespace mottario::app
