// Every option of the command line, defined once: how it is written, the value it takes, its
// lines of --help and what a shell completes after it. The reader of the command line, the
// option list of --help and the shell completions are all made from this table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mottario::cmdline {

enum class OptionId {
  HelpScreen,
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
  EqualShares,
  AllFiles,
  OffensiveOnly,
  KeepUtf8,
  Wait,
  Daily,
  EndOfOptions,
};

// How an option's short forms are written.
enum class OptionForm {
  // The old program's switches: after "/" or "-" alike, letters in any case, read as the whole
  // word, a colour's number glued on ("/CT14", "-ca$B").
  Switch,
  // The cookie programs' options: one letter after "-" only, in any case, several bundled in
  // one word ("-sc"), a value glued on or in the next word ("-n100", "-sn 100").
  Letter,
};

enum class OptionValue {
  None,
  Colour,   // a colour number glued to the switch, 0 to the option's highest
  Length,   // a number of characters, 1 to kLongestLengthLimit
  Pattern,  // an extended regular expression, any text
};

// What a shell offers for the option's value.
enum class CompletionHint {
  None,     // the option takes no value
  Colour,   // the colour numbers, glued to the switch
  Number,   // a number: nothing to offer, and no file names either
  Pattern,  // any text: nothing to offer, and no file names either
};

struct OptionRow {
  OptionId id;
  OptionForm form;
  // The short forms as the lists show them, their prefix included ("/?", "-h", "/CT", "-s");
  // empty entries are none. "--", the end of the options, has neither form: it is read
  // before any option is looked for.
  std::array<std::string_view, 2> shortForms;
  std::string_view longName;  // the long form without its "--"; empty: none
  OptionValue value = OptionValue::None;
  std::int16_t highest = 0;    // a colour's largest number
  std::string_view valueName;  // the value in the lists: "n" glued to a colour, "N", "P"
  // The text of the option's row in --help, Italian in code page 437 (the key of its
  // translations); each "\n" begins a row of its own under the first.
  std::string_view help;
  CompletionHint completion = CompletionHint::None;
};

// The longest length a -n may give: far past any saying, and within the option's type.
inline constexpr std::int32_t kLongestLengthLimit = 1'000'000;

// True when the option's value is a word: the next one, or glued to the option ("-n 100",
// "-n100", "--length=100"); a colour's number is no such value.
bool TakesWordValue(const OptionRow& option);

// Every option, in the order of --help.
std::span<const OptionRow> OptionTable();

// The option's spellings as the lists show them, joined by ", ": "/CTn", "-n N, --length N",
// "/?, -h", "--".
std::string OptionSpellings(const OptionRow& option);

// The words a shell completes for the option, without a value: "/CT"; "-n" and "--length";
// "--".
std::vector<std::string> OptionWords(const OptionRow& option);

}  // namespace mottario::cmdline
