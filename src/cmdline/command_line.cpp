#include "cmdline/command_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/help_screen.h"
#include "cmdline/locate.h"
#include "cmdline/shares.h"
#include "console/markup.h"
#include "platform/letters.h"

namespace mottario::cmdline {
namespace {

enum class Action {
  Help,
  OptionList,
  Version,
  Test,
  Reset,
  TextColour,
  AuthorColour,
  Background,
  Short,
  Long,
  Length,
  Match,
  IgnoreCase,
  ShowFile,
  ListFiles,
  Daily,
};

// One option of the command line. Its short form follows "/" or "-" (the two prefixes are
// the same, letters in any case); its long form follows "--". A colour switch carries its
// number glued on ("/CT14", "-ca$B"); every other switch is the whole word. The options the
// cookie programs have are written as they write them, after "-" only ("/C" stays unknown), and
// one that takes a value takes the next word ("-n 100", "--length 100") or, in its long form,
// what follows "=" ("--length=100"). A new option is a row of kSwitches and a case of
// ApplySwitch.
struct Switch {
  std::string_view code;      // the short form without its prefix; empty: none
  std::string_view longName;  // the long form without its "--"; empty: none
  Action action;
  std::int16_t highest = -1;  // a colour's largest value; -1: the switch takes no number
  bool dashOnly = false;      // its short form follows "-" only
  bool takesValue = false;    // the next word (or the text after "=") is its value
};

constexpr Switch kSwitches[] = {
    {"?", "", Action::Help},
    {"H", "", Action::Help},
    {"", "help", Action::OptionList},
    {"V", "version", Action::Version},
    {"T", "", Action::Test},
    {"R", "", Action::Reset},
    {"CT", "", Action::TextColour, 15},
    {"CA", "", Action::AuthorColour, 15},
    {"CS", "", Action::Background, 7},
    {"s", "short", Action::Short, -1, true},
    {"l", "long", Action::Long, -1, true},
    {"n", "length", Action::Length, -1, true, true},
    {"m", "match", Action::Match, -1, true, true},
    {"i", "ignore-case", Action::IgnoreCase, -1, true},
    {"c", "show-file", Action::ShowFile, -1, true},
    {"f", "files", Action::ListFiles, -1, true},
    {"", "daily", Action::Daily, -1, true},
};

// The longest length a -n may give: far past any saying, and within the option's type.
constexpr std::int32_t kLongestLengthLimit = 1'000'000;

// The one usage line shown after a refused option, pointing to the option list; it fits the
// 80 columns. It is markup, added to the messages as it stands: its percent sign is doubled.
constexpr std::string_view kUsage =
    "Uso: mottario [opzioni] [[N%%] FILE|CARTELLA ...]; le opzioni: mottario --help";

// Beyond this many characters a word is cut in a message, which then stays on one row.
constexpr std::size_t kLongestShownWord = 30;

// A parameter that begins with "/" or "-" is a switch, except that one beginning with "/"
// and holding another "/" is a path of this system (no switch holds a second "/"). Looked at
// whole, so that a long path is never taken for a switch.
bool IsSwitch(std::string_view word) {
  if (word.empty())
    return false;
  if (word.front() == '-')
    return true;
  return word.front() == '/' && word.find('/', 1) == std::string_view::npos;
}

enum class Problem { None, Unknown, MalformedColour, ColourOutOfRange, MissingValue, BadLength };

// What the parameters ask for, read before any file is looked at.
struct Reading {
  bool help = false;        // the help screen
  bool optionList = false;  // --help
  bool version = false;
  Problem problem = Problem::None;
  std::string word;          // the first refused parameter, as typed (with its value)
  std::int32_t highest = 0;  // its colour's or length's largest value
};

// The switch a word names, with the number of a colour switch, or the value glued to a long
// option after "=", in `rest`; `glued` tells that there was such a value.
const Switch* FindSwitch(std::string_view word, std::string_view& rest, bool& glued) {
  glued = false;
  if (word.starts_with("--")) {
    std::string_view name = word.substr(2);
    const std::size_t equals = name.find('=');
    for (const Switch& s : kSwitches) {
      if (s.longName.empty())
        continue;
      if (s.takesValue && equals != std::string_view::npos &&
          platform::SameIgnoringCase(name.substr(0, equals), s.longName)) {
        rest = name.substr(equals + 1);
        glued = true;
        return &s;
      }
      if (platform::SameIgnoringCase(name, s.longName))
        return &s;
    }
    return nullptr;
  }
  const std::string_view body = word.substr(1);
  for (const Switch& s : kSwitches) {
    if (s.code.empty() || (s.dashOnly && word.front() != '-'))
      continue;
    if (s.highest < 0 && platform::SameIgnoringCase(body, s.code))
      return &s;
    if (s.highest >= 0 && body.size() >= s.code.size() &&
        platform::SameIgnoringCase(body.substr(0, s.code.size()), s.code)) {
      rest = body.substr(s.code.size());
      return &s;
    }
  }
  return nullptr;
}

void Refuse(Reading& reading, Problem problem, std::string_view word, std::int32_t highest = 0) {
  if (reading.problem != Problem::None)
    return;  // the first one is named
  reading.problem = problem;
  reading.word = word;
  reading.highest = highest;
}

// A switch that takes a value: `word` is the switch and its value as typed, for messages.
void ApplyValue(const Switch& s, std::string_view word, std::string_view value, Reading& reading,
                Options& options) {
  if (s.action == Action::Length) {
    const std::optional<std::int32_t> length = console::TextToInteger(value);
    if (!length || *length < 1 || *length > kLongestLengthLimit) {
      Refuse(reading, Problem::BadLength, word, kLongestLengthLimit);
      return;
    }
    options.lengthLimit = *length;
  } else {
    options.matchPattern = std::string(value);
  }
}

void ApplySwitch(const Switch& s, std::string_view word, std::string_view rest, Reading& reading,
                 Options& options) {
  if (s.takesValue) {
    ApplyValue(s, word, rest, reading, options);
    return;
  }
  std::int16_t colour = 0;
  if (s.highest >= 0) {
    const std::optional<std::int32_t> value = console::TextToInteger(rest);
    if (!value) {
      Refuse(reading, Problem::MalformedColour, word, s.highest);
      return;
    }
    if (*value < 0 || *value > s.highest) {
      Refuse(reading, Problem::ColourOutOfRange, word, s.highest);
      return;
    }
    colour = static_cast<std::int16_t>(*value);
  }
  switch (s.action) {
    case Action::Help:
      reading.help = true;
      break;
    case Action::OptionList:
      reading.optionList = true;
      break;
    case Action::Version:
      reading.version = true;
      break;
    case Action::Test:
      options.testMode = true;
      break;
    case Action::Reset:
      options.resetUsage = true;
      break;
    case Action::TextColour:
      options.textColour = colour;
      break;
    case Action::AuthorColour:
      options.authorColour = colour;
      break;
    case Action::Background:
      options.backgroundColour = colour;
      break;
    case Action::Short:
      options.lengthKind = LengthKind::Short;
      break;
    case Action::Long:
      options.lengthKind = LengthKind::Long;
      break;
    case Action::IgnoreCase:
      options.ignoreCase = true;
      break;
    case Action::ShowFile:
      options.showFile = true;
      break;
    case Action::ListFiles:
      options.listFiles = true;
      break;
    case Action::Daily:
      options.daily = true;
      break;
    case Action::Length:
    case Action::Match:
      break;  // taken by ApplyValue
  }
}

// Every parameter in order: "--" ends the options, and every word after it is a file name.
// A switch given twice counts twice, so the last one wins.
Reading ReadParameters(Parameters params, Options& options) {
  Reading reading;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < params.size(); ++at) {
    const std::string_view word = params[at];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (optionsEnded || (word != "?" && !IsSwitch(word))) {
      // The name is kept as typed: any length, any case.
      options.fileNames.emplace_back(word);
    } else if (word == "?") {
      reading.help = true;
    } else {
      std::string_view rest;
      bool glued = false;
      const Switch* s = FindSwitch(word, rest, glued);
      if (s == nullptr) {
        Refuse(reading, Problem::Unknown, word);
      } else if (s->takesValue && !glued) {
        // The next word is the value, whatever it looks like ("-m -x" searches for "-x").
        if (at + 1 == params.size()) {
          Refuse(reading, Problem::MissingValue, word);
        } else {
          ++at;
          const std::string shown = std::string(word) + " " + std::string(params[at]);
          ApplyValue(*s, shown, params[at], reading, options);
        }
      } else {
        ApplySwitch(*s, word, rest, reading, options);
      }
    }
  }
  return reading;
}

// A refused word as markup for a message of one row: cut when long, and every control
// character shown as "?".
std::string ShownWord(std::string_view word) {
  std::string shown(word.substr(0, kLongestShownWord));
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127)
      c = '?';
  }
  std::string text = console::MarkupLiteral(shown);
  if (word.size() > kLongestShownWord)
    text += "...";
  return text;
}

[[noreturn]] void ShowRefusal(platform::Services& host, const Reading& reading) {
  const std::string word = "\"^C11" + ShownWord(reading.word) + "^C12\"";
  const std::string range = " (0-" + std::to_string(reading.highest) + ")";
  std::string message;
  switch (reading.problem) {
    case Problem::MalformedColour:
      message = "Colore Non Valido in " + word + range;
      break;
    case Problem::ColourOutOfRange:
      message = "Colore Fuori Intervallo in " + word + range;
      break;
    case Problem::MissingValue:
      message = "Valore Mancante Dopo " + word;
      break;
    case Problem::BadLength:
      message = "Lunghezza Non Valida in " + word + " (1-" + std::to_string(reading.highest) + ")";
      break;
    case Problem::Unknown:
    case Problem::None:
      message = "Opzione Sconosciuta " + word;
      break;
  }
  message += "%n^C07";
  message += kUsage;
  message += "%n";
  console::FatalError(host, message);
}

// A share the command line may not give, told as an option that is refused is.
[[noreturn]] void ShowShareRefusal(platform::Services& host, const ShareReading& shares) {
  const std::string word = "\"^C11" + ShownWord(shares.word) + "^C12\"";
  std::string message;
  switch (shares.problem) {
    case ShareProblem::OverHundred:
      message =
          "Percentuali Oltre il 100%% in " + word + " (" + std::to_string(shares.total) + "%%)";
      break;
    case ShareProblem::WithoutName:
      message = "Nome Mancante Dopo la Percentuale " + word;
      break;
    case ShareProblem::NothingLeft:
      message = "Nessuna Percentuale Rimasta per " + word;
      break;
    case ShareProblem::Malformed:
    case ShareProblem::None:
      message = "Percentuale Non Valida " + word + " (1-100%%)";
      break;
  }
  message += "%n^C07";
  message += kUsage;
  message += "%n";
  console::FatalError(host, message);
}

// The name found nowhere: a folder that cannot be listed, a file that may not be read, or
// nothing at all under it.
[[noreturn]] void ShowNotFound(platform::Services& host, std::string_view name) {
  const std::string shown = console::MarkupLiteral(name);
  switch (WhyNotFound(host.files, name)) {
    case LocateFailure::Directory:
      console::FatalError(host, "\"^C11" + shown + "^C12\" \x8A una Cartella, Non un File%n");
    case LocateFailure::Unreadable:
      console::FatalError(host, "File \"^C11" + shown + "^C12\" Non Leggibile: Permesso Negato%n");
    case LocateFailure::NotFound:
      break;
  }
  console::FatalError(host, "File \"^C11" + shown + "^C12\" Non Trovato%n");
}

}  // namespace

void UpperCaseText(String255& text) {
  String255 upper;
  for (char c : text.View())
    upper.Append(platform::UpperLetter(c));
  text = upper;
}

bool HasParameter(Parameters params, std::string_view text) {
  String255 wanted(text);
  UpperCaseText(wanted);
  for (std::string_view param : params) {
    String255 word(param);
    UpperCaseText(word);
    if (word == wanted)
      return true;
  }
  return false;
}

void ReadCommandLine(platform::Services& host, Parameters params, Options& options,
                     PhraseFileTest isPhraseFile) {
  const Reading reading = ReadParameters(params, options);
  // A request for help or the version wins over every other parameter, wherever it stands;
  // the help screen wins over the option list, and both over the version.
  if (reading.help)
    ShowHelp(host);
  if (reading.optionList)
    ShowOptionList(host);
  if (reading.version)
    ShowVersion(host);
  if (reading.problem != Problem::None)
    ShowRefusal(host, reading);

  ShareReading shares = ReadShares(options.fileNames);
  if (shares.problem != ShareProblem::None)
    ShowShareRefusal(host, shares);
  options.sharesGiven = false;
  for (const SharedName& named : shares.names)
    options.sharesGiven = options.sharesGiven || named.shareGiven;

  // Without a name, the default phrase file is looked for as ever.
  std::vector<SharedName> names = std::move(shares.names);
  if (names.empty())
    names.push_back({options.typedName, 0, false});
  options.entries.clear();
  for (const SharedName& named : names) {
    NamedEntry entry{named.name, {}, named.percent, named.shareGiven, false};
    if (std::optional<std::string> file = LocatePhraseFile(host, named.name, isPhraseFile)) {
      entry.foundName = std::move(*file);
    } else if (std::optional<std::string> folder = LocatePhraseFolder(host, named.name)) {
      entry.foundName = std::move(*folder);
      entry.folder = true;
    } else {
      ShowNotFound(host, named.name);  // of several names too: each one is accounted for
    }
    options.entries.push_back(std::move(entry));
  }
  // What the shares leave goes to the names without one that were found.
  std::size_t without = 0;
  for (const NamedEntry& entry : options.entries)
    without += entry.shareGiven ? 0 : 1;
  for (NamedEntry& entry : options.entries) {
    if (options.sharesGiven && !entry.shareGiven)
      entry.share = static_cast<double>(100 - shares.total) / static_cast<double>(without);
  }
  options.typedName = options.entries.front().typedName;
  options.fileName = options.entries.front().foundName;
}

}  // namespace mottario::cmdline
