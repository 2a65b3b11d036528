// The command line: options and their defaults, the help request, the version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/locate.h"
#include "platform/services.h"

namespace mottario::cmdline {

enum class LengthKind { Any, Short, Long };

// Fortune's offensive cookies, kept in the folder "off" of a cookie folder: left out of the
// folders named, drawn alone in their place, or drawn with them.
enum class OffensiveFiles { Without, Only, Both };

// A saying of at most this many characters is a short one, as the cookie programs count.
constexpr std::int32_t kDefaultLengthLimit = 160;

// A phrase file or a folder of them named on the command line, as typed and as found.
struct NamedEntry {
  std::string typedName;
  std::string foundName;  // where it lies, in the case it has on disk
  // Percent of the runs drawn from it, 0 when no shares are given: the share typed with it,
  // or an even part of what the shares typed leave, split among the names found without one.
  double share = 0;
  bool shareGiven = false;  // typed with it, not what the others left
  bool folder = false;
  // The offensive cookies of the folder named before it (-a), drawn in that folder's share.
  bool joinsPrevious = false;
};

struct Options {
  // Every word of the command line that is no option, as typed, in order: names and shares.
  std::vector<std::string> fileNames;
  // The files and folders to draw from, located, in the order typed: the default phrase file
  // alone when none is named.
  std::vector<NamedEntry> entries;
  bool sharesGiven = false;
  // The first entry as typed (or the default), for messages.
  std::string typedName{"MOTTARIO.MOT"};
  // The first entry as found: where it lies, in the case it has on disk.
  std::string fileName{"MOTTARIO.MOT"};
  // The colours of /CT (0 to 15), /CA (0 to 15) and /CS (0 to 7); none where not given.
  std::optional<std::int16_t> textColour = std::nullopt;
  std::optional<std::int16_t> authorColour = std::nullopt;
  std::optional<std::int16_t> backgroundColour = std::nullopt;
  bool testMode = false;
  bool resetUsage = false;
  // Which sayings are drawn: any, or only those of at most / more than lengthLimit characters.
  LengthKind lengthKind = LengthKind::Any;
  std::int32_t lengthLimit = kDefaultLengthLimit;
  // A search instead of a draw: an extended regular expression, with or without case.
  std::optional<std::string> matchPattern;
  bool ignoreCase = false;
  bool showFile = false;   // the file's name before the saying
  bool listFiles = false;  // the files with their counts, and no saying
  bool daily = false;      // the same saying all day
  // Every file an equal share of the runs, each cycling on its own: the shares of the names
  // (given, or even) split evenly among their files.
  bool equalShares = false;
  OffensiveFiles offensive = OffensiveFiles::Without;
  bool keepUtf8 = false;   // the output in UTF-8 whatever character set the locale names
  bool waitAfter = false;  // after the saying, a wait as long as it takes to read it
};

using Parameters = std::span<const std::string_view>;

// How a command line that asks for no run ends: after the help screen, the option list or the
// version, with exit code 0 and nothing more to show; or refused, with the message to show
// after "ERRORE: " (markup, ending its line) and exit code 2.
struct CommandLineEnd {
  int exitCode = 0;
  std::string message;  // empty: nothing more to show
};

// Applies the parameters to the options and locates the phrase files (LocatePhraseFile, with
// isPhraseFile, then LocatePhraseFolder). Returns nothing when every parameter was understood
// and every name was found, before any file was opened. Otherwise the end of the program: help
// or version, written here; an unknown option, a malformed or out-of-range colour or length, a
// missing value, a refused share, a file not found (of several names, any one), a folder or a
// file that may not be read: the message to show, naming it as typed. With -o each folder
// named stands for its folder "off" (one named "off" for itself), with -a it is followed by
// that folder where there is one; without a name, -o and -a draw from the first of the
// CookieFolders, as fortune does.
std::optional<CommandLineEnd> ReadCommandLine(platform::Services& host, Parameters params,
                                              Options& options, PhraseFileTest isPhraseFile);

}  // namespace mottario::cmdline
