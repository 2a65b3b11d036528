#include "cmdline/command_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/help_screen.h"
#include "cmdline/locate.h"
#include "cmdline/option_table.h"
#include "cmdline/shares.h"
#include "console/markup.h"
#include "platform/letters.h"
#include "platform/unicode.h"

namespace mottario::cmdline {
namespace {

using V = OptionValue;

// The one usage line shown after a refused option, pointing to the option list; it fits the
// 80 columns. It is markup, added to the messages as it stands: its percent sign is doubled.
constexpr std::string_view kUsage = platform::Italian(
    "Uso: mottario [opzioni] [[N%%] FILE|CARTELLA ...]; le opzioni: mottario --help");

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

void Refuse(Reading& reading, Problem problem, std::string_view word, std::int32_t highest = 0) {
  if (reading.problem != Problem::None)
    return;  // the first one is named
  reading.problem = problem;
  reading.word = word;
  reading.highest = highest;
}

// The option of a long form, the name after "--"; the value after "=", for an option that
// takes one, in `glued`.
const OptionRow* FindLong(std::string_view name, std::optional<std::string_view>& glued) {
  const std::size_t equals = name.find('=');
  for (const OptionRow& option : OptionTable()) {
    if (option.longName.empty())
      continue;
    if (TakesWordValue(option) && equals != std::string_view::npos &&
        platform::SameIgnoringCase(name.substr(0, equals), option.longName)) {
      glued = name.substr(equals + 1);
      return &option;
    }
    if (platform::SameIgnoringCase(name, option.longName))
      return &option;
  }
  return nullptr;
}

// The old switch that a word spells after its "/" or "-", a colour's number in `rest`.
const OptionRow* FindSwitch(std::string_view body, std::string_view& rest) {
  for (const OptionRow& option : OptionTable()) {
    if (option.form != OptionForm::Switch)
      continue;
    for (const std::string_view form : option.shortForms) {
      if (form.empty())
        continue;
      const std::string_view code = form.substr(1);
      if (option.value != V::Colour && platform::SameIgnoringCase(body, code))
        return &option;
      if (option.value == V::Colour && body.size() >= code.size() &&
          platform::SameIgnoringCase(body.substr(0, code.size()), code)) {
        rest = body.substr(code.size());
        return &option;
      }
    }
  }
  return nullptr;
}

// The cookie programs' option of one letter, in any case.
const OptionRow* FindLetter(char letter) {
  for (const OptionRow& option : OptionTable()) {
    if (option.form == OptionForm::Letter && !option.shortForms[0].empty() &&
        platform::SameIgnoringCase(std::string_view(&letter, 1), option.shortForms[0].substr(1)))
      return &option;
  }
  return nullptr;
}

// True when the word after its "-" is the cookie programs' letters, bundled as getopt takes
// them: each a known letter, up to one that takes a value, which the rest of the word (or the
// next word) is. An old switch with its number ("-CS3") never is, since a number is no letter.
bool IsLetterBundle(std::string_view body) {
  if (body.empty())
    return false;
  for (const char letter : body) {
    const OptionRow* option = FindLetter(letter);
    if (option == nullptr)
      return false;
    if (TakesWordValue(*option))
      return true;
  }
  return true;
}

// An option that takes no value.
void ApplyFlag(OptionId id, Reading& reading, Options& options) {
  switch (id) {
    case OptionId::HelpScreen:
      reading.help = true;
      break;
    case OptionId::OptionList:
      reading.optionList = true;
      break;
    case OptionId::Version:
      reading.version = true;
      break;
    case OptionId::Test:
      options.testMode = true;
      break;
    case OptionId::Reset:
      options.resetUsage = true;
      break;
    case OptionId::Short:
      options.lengthKind = LengthKind::Short;
      break;
    case OptionId::Long:
      options.lengthKind = LengthKind::Long;
      break;
    case OptionId::IgnoreCase:
      options.ignoreCase = true;
      break;
    case OptionId::ShowFile:
      options.showFile = true;
      break;
    case OptionId::ListFiles:
      options.listFiles = true;
      break;
    case OptionId::Daily:
      options.daily = true;
      break;
    case OptionId::EqualShares:
      options.equalShares = true;
      break;
    case OptionId::AllFiles:
      options.offensive = OffensiveFiles::Both;
      break;
    case OptionId::OffensiveOnly:
      options.offensive = OffensiveFiles::Only;
      break;
    case OptionId::KeepUtf8:
      options.keepUtf8 = true;
      break;
    case OptionId::Wait:
      options.waitAfter = true;
      break;
    case OptionId::TextColour:
    case OptionId::AuthorColour:
    case OptionId::Background:
    case OptionId::Length:
    case OptionId::Match:
    case OptionId::EndOfOptions:
      break;  // the options with a value are applied where it is read
  }
}

// A colour switch: `word` as typed, `number` the text glued after its code.
void ApplyColour(const OptionRow& option, std::string_view word, std::string_view number,
                 Reading& reading, Options& options) {
  const std::optional<std::int32_t> value = console::TextToInteger(number);
  if (!value) {
    Refuse(reading, Problem::MalformedColour, word, option.highest);
    return;
  }
  if (*value < 0 || *value > option.highest) {
    Refuse(reading, Problem::ColourOutOfRange, word, option.highest);
    return;
  }
  const auto colour = static_cast<std::int16_t>(*value);
  if (option.id == OptionId::TextColour)
    options.textColour = colour;
  else if (option.id == OptionId::AuthorColour)
    options.authorColour = colour;
  else
    options.backgroundColour = colour;
}

// An option's value: `shown` is the option and its value as typed, for messages.
void ApplyValue(const OptionRow& option, std::string_view shown, std::string_view value,
                Reading& reading, Options& options) {
  if (option.value == V::Pattern) {
    options.matchPattern = std::string(value);
    return;
  }
  const std::optional<std::int32_t> length = console::TextToInteger(value);
  if (!length || *length < 1 || *length > kLongestLengthLimit) {
    Refuse(reading, Problem::BadLength, shown, kLongestLengthLimit);
    return;
  }
  options.lengthLimit = *length;
}

// The parameters, read one word (and the value after it) at a time.
struct Words {
  Parameters params;
  std::size_t at = 0;
};

// The value of the option in `word`: glued on, or else the next word, whatever it looks like
// ("-m -x" searches for "-x").
void TakeValue(const OptionRow& option, std::string_view word,
               std::optional<std::string_view> glued, Words& words, Reading& reading,
               Options& options) {
  if (glued) {
    ApplyValue(option, word, *glued, reading, options);
    return;
  }
  if (words.at + 1 == words.params.size()) {
    Refuse(reading, Problem::MissingValue, word);
    return;
  }
  const std::string_view value = words.params[++words.at];
  const std::string shown = std::string(word) + " " + std::string(value);
  ApplyValue(option, shown, value, reading, options);
}

// A word of bundled letters ("-sc", "-sn100", "-mPATTERN"), IsLetterBundle.
void ReadLetters(std::string_view word, Words& words, Reading& reading, Options& options) {
  const std::string_view body = word.substr(1);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const OptionRow& option = *FindLetter(body[i]);
    if (TakesWordValue(option)) {
      std::optional<std::string_view> glued;
      if (i + 1 < body.size())
        glued = body.substr(i + 1);
      TakeValue(option, word, glued, words, reading, options);
      return;
    }
    ApplyFlag(option.id, reading, options);
  }
}

void ReadLongOption(std::string_view word, Words& words, Reading& reading, Options& options) {
  std::optional<std::string_view> glued;
  const OptionRow* option = FindLong(word.substr(2), glued);
  if (option == nullptr)
    Refuse(reading, Problem::Unknown, word);
  else if (TakesWordValue(*option))
    TakeValue(*option, word, glued, words, reading, options);
  else
    ApplyFlag(option->id, reading, options);
}

// A word that begins with "/" or "-" (IsSwitch), "--" aside.
void ReadOption(std::string_view word, Words& words, Reading& reading, Options& options) {
  if (word.starts_with("--")) {
    ReadLongOption(word, words, reading, options);
    return;
  }
  if (word.front() == '-' && IsLetterBundle(word.substr(1))) {
    ReadLetters(word, words, reading, options);
    return;
  }
  std::string_view rest;
  const OptionRow* option = FindSwitch(word.substr(1), rest);
  if (option == nullptr)
    Refuse(reading, Problem::Unknown, word);
  else if (option->value == V::Colour)
    ApplyColour(*option, word, rest, reading, options);
  else
    ApplyFlag(option->id, reading, options);
}

// Every parameter in order: "--" ends the options, and every word after it is a file name.
// An option given twice counts twice, so the last one wins.
Reading ReadParameters(Parameters params, Options& options) {
  Reading reading;
  bool optionsEnded = false;
  for (Words words{params}; words.at < params.size(); ++words.at) {
    const std::string_view word = params[words.at];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (optionsEnded || (word != "?" && !IsSwitch(word))) {
      // The name is kept as typed: any length, any case.
      options.fileNames.emplace_back(word);
    } else if (word == "?") {
      reading.help = true;
    } else {
      ReadOption(word, words, reading, options);
    }
  }
  return reading;
}

// How much of the word a message shows: all of it when short, else the most whole UTF-8
// characters that fit in kLongestShownWord bytes (a byte in no valid sequence counts alone).
std::size_t ShownLength(std::string_view word) {
  std::size_t end = 0;
  while (end < word.size()) {
    const std::size_t next = end + platform::DecodeUtf8At(word, end).length;
    if (next > kLongestShownWord)
      break;
    end = next;
  }
  return end;
}

// A refused word as markup for a message of one row: cut when long, at a whole character, and
// every control character shown as "?".
std::string ShownWord(std::string_view word) {
  std::string shown(word.substr(0, ShownLength(word)));
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127)
      c = '?';
  }
  std::string text = console::MarkupLiteral(shown);
  if (shown.size() < word.size())
    text += "...";
  return text;
}

// A refused word between its quotes, in the colour that marks it.
std::string QuotedWord(std::string_view word) {
  return "\"^C11" + ShownWord(word) + "^C12\"";
}

// A refusal of the command line: its message, then the usage line.
CommandLineEnd Refusal(platform::Messages& messages, std::string message) {
  message += "%n^C07";
  message += messages.Text(kUsage);
  message += "%n";
  return {2, std::move(message)};
}

// The text of a refused option: {1} the word, {2} the highest value it may take.
std::string_view RefusalText(Problem problem) {
  switch (problem) {
    case Problem::MalformedColour:
      return platform::Italian("Colore Non Valido in {1} (0-{2})");
    case Problem::ColourOutOfRange:
      return platform::Italian("Colore Fuori Intervallo in {1} (0-{2})");
    case Problem::MissingValue:
      return platform::Italian("Valore Mancante Dopo {1}");
    case Problem::BadLength:
      return platform::Italian("Lunghezza Non Valida in {1} (1-{2})");
    case Problem::Unknown:
    case Problem::None:
      break;
  }
  return platform::Italian("Opzione Sconosciuta {1}");
}

std::string RefusalMessage(platform::Messages& messages, const Reading& reading) {
  return platform::Translate(messages, RefusalText(reading.problem),
                             {QuotedWord(reading.word), std::to_string(reading.highest)});
}

// A share the command line may not give, told as an option that is refused is.
// The text of a refused share: {1} the word, {2} the total of the shares.
std::string_view ShareRefusalText(ShareProblem problem) {
  switch (problem) {
    case ShareProblem::OverHundred:
      return platform::Italian("Percentuali Oltre il 100%% in {1} ({2}%%)");
    case ShareProblem::WithoutName:
      return platform::Italian("Nome Mancante Dopo la Percentuale {1}");
    case ShareProblem::NothingLeft:
      return platform::Italian("Nessuna Percentuale Rimasta per {1}");
    case ShareProblem::Malformed:
    case ShareProblem::None:
      break;
  }
  return platform::Italian("Percentuale Non Valida {1} (1-100%%)");
}

std::string ShareRefusalMessage(platform::Messages& messages, const ShareReading& shares) {
  return platform::Translate(messages, ShareRefusalText(shares.problem),
                             {QuotedWord(shares.word), std::to_string(shares.total)});
}

// The name found nowhere: a folder that cannot be listed, a file that may not be read, or
// nothing at all under it.
std::string_view NotFoundText(LocateFailure failure) {
  switch (failure) {
    case LocateFailure::Directory:
      return platform::Italian("\"^C11{1}^C12\" \x8A una Cartella, Non un File%n");
    case LocateFailure::Unreadable:
      return platform::Italian("File \"^C11{1}^C12\" Non Leggibile: Permesso Negato%n");
    case LocateFailure::NotFound:
      break;
  }
  return platform::Italian("File \"^C11{1}^C12\" Non Trovato%n");
}

CommandLineEnd NotFound(platform::Services& host, std::string_view name) {
  return {2, platform::Translate(host.messages, NotFoundText(WhyNotFound(host.files, name)),
                                 {console::MarkupLiteral(name)})};
}

// A request for help or the version wins over every other parameter, wherever it stands; the
// help screen wins over the option list, and both over the version. Nothing when there is none.
std::optional<CommandLineEnd> ShowRequested(platform::Services& host, const Reading& reading) {
  if (reading.help)
    ShowHelp(host.console, host.clock, host.messages);
  else if (reading.optionList)
    ShowOptionList(host.console, host.messages);
  else if (reading.version)
    ShowVersion(host.console);
  else
    return std::nullopt;
  return CommandLineEnd{};
}

// Whether a folder stands under the name.
bool IsFolder(platform::FileNames& files, std::string_view name) {
  const std::optional<platform::FileAttributes> attributes = files.Attributes(name);
  return attributes && attributes->directory;
}

// A folder entry as -o and -a take it: with -o its folder "off" in its place (a name for
// which nothing is found when there is none, and the entry then holds no saying); with -a that
// folder after it, where there is one.
void AddOffensiveFolder(platform::FileNames& files, OffensiveFiles offensive,
                        std::vector<NamedEntry>& entries) {
  NamedEntry& entry = entries.back();
  if (offensive == OffensiveFiles::Without || !entry.folder || IsOffensiveFolder(entry.foundName))
    return;
  NamedEntry off = entry;
  off.typedName = JoinPath(entry.typedName, kOffensiveFolder);
  off.foundName = JoinPath(entry.foundName, kOffensiveFolder);
  if (offensive == OffensiveFiles::Only) {
    entry = std::move(off);
    return;
  }
  if (IsFolder(files, off.foundName)) {
    off.joinsPrevious = true;
    entries.push_back(std::move(off));
  }
}

// The names to locate: those typed, else the default phrase file; or, with -o or -a, fortune's
// first cookie folder that is there, as fortune draws its offensive cookies from its own.
std::vector<SharedName> NamesToLocate(platform::Services& host, ShareReading& shares,
                                      const Options& options) {
  std::vector<SharedName> names = std::move(shares.names);
  if (!names.empty())
    return names;
  std::string name = options.typedName;
  if (options.offensive != OffensiveFiles::Without) {
    const std::vector<std::string> folders = CookieFolders(host.process);
    const auto first = std::find_if(folders.begin(), folders.end(), [&](const std::string& folder) {
      return IsFolder(host.files, folder);
    });
    if (first != folders.end())
      name = *first;
  }
  names.push_back({std::move(name), 0, false});
  return names;
}

// Each name located, a folder as one, into the options' entries, with what the shares leave
// going to the names found without one.
std::optional<CommandLineEnd> LocateEntries(platform::Services& host, ShareReading& shares,
                                            Options& options, PhraseFileTest isPhraseFile) {
  const std::vector<SharedName> names = NamesToLocate(host, shares, options);
  options.entries.clear();
  for (const SharedName& named : names) {
    NamedEntry entry{named.name, {}, named.percent, named.shareGiven, false};
    if (std::optional<std::string> file = LocatePhraseFile(host, named.name, isPhraseFile)) {
      entry.foundName = std::move(*file);
    } else if (std::optional<std::string> folder = LocatePhraseFolder(host, named.name)) {
      entry.foundName = std::move(*folder);
      entry.folder = true;
    } else {
      return NotFound(host, named.name);  // of several names too: each is accounted for
    }
    options.entries.push_back(std::move(entry));
    AddOffensiveFolder(host.files, options.offensive, options.entries);
  }
  // What the shares leave goes to the names without one that were found.
  std::size_t without = 0;
  for (const NamedEntry& entry : options.entries)
    without += entry.shareGiven || entry.joinsPrevious ? 0 : 1;
  for (NamedEntry& entry : options.entries) {
    if (options.sharesGiven && !entry.shareGiven)
      entry.share = static_cast<double>(100 - shares.total) / static_cast<double>(without);
  }
  options.typedName = options.entries.front().typedName;
  options.fileName = options.entries.front().foundName;
  return std::nullopt;
}

}  // namespace

std::optional<CommandLineEnd> ReadCommandLine(platform::Services& host, Parameters params,
                                              Options& options, PhraseFileTest isPhraseFile) {
  const Reading reading = ReadParameters(params, options);
  if (std::optional<CommandLineEnd> shown = ShowRequested(host, reading))
    return shown;
  if (reading.problem != Problem::None)
    return Refusal(host.messages, RefusalMessage(host.messages, reading));

  ShareReading shares = ReadShares(options.fileNames);
  if (shares.problem != ShareProblem::None)
    return Refusal(host.messages, ShareRefusalMessage(host.messages, shares));
  options.sharesGiven = false;
  for (const SharedName& named : shares.names)
    options.sharesGiven = options.sharesGiven || named.shareGiven;
  return LocateEntries(host, shares, options, isPhraseFile);
}

}  // namespace mottario::cmdline
