#include "cmdline/command_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cmdline/help_screen.h"
#include "cmdline/locate.h"
#include "console/markup.h"

namespace mottario::cmdline {
namespace {

char UpperCaseChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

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

// The number after a colour switch as a signed 16-bit value; -1, which no range accepts, when
// it is missing, malformed or too large.
std::int16_t SwitchNumber(std::string_view rest) {
  const std::optional<std::int32_t> value = console::TextToInteger(rest);
  if (!value || *value < INT16_MIN || *value > INT16_MAX)
    return -1;
  return static_cast<std::int16_t>(*value);
}

void SetIfInRange(std::int16_t value, std::int16_t highest, std::int16_t& option) {
  if (value >= 0 && value <= highest)
    option = value;
}

// One upper-cased parameter that begins with "/" or "-".
void ApplySwitch(std::string_view word, Options& options) {
  if (word.size() == 2) {
    if (word[1] == 'T')
      options.testMode = true;
    if (word[1] == 'R')
      options.resetUsage = true;
    return;
  }
  if (word.size() < 3)
    return;  // a lone prefix
  const std::string_view code = word.substr(1, 2);
  const std::int16_t value = SwitchNumber(word.substr(3));
  if (code == "CT")
    SetIfInRange(value, 15, options.textColour);
  if (code == "CA")
    SetIfInRange(value, 15, options.authorColour);
  if (code == "CS")
    SetIfInRange(value, 7, options.backgroundColour);
}

// The name as markup that writes it as it is: "^" and "%" doubled.
std::string AsText(std::string_view name) {
  std::string text;
  for (char c : name) {
    if (c == '^' || c == '%')
      text += c;
    text += c;
  }
  return text;
}

}  // namespace

void UpperCaseText(String255& text) {
  String255 upper;
  for (char c : text.View())
    upper.Append(UpperCaseChar(c));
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

void ReadCommandLine(platform::Services& host, Parameters params, Options& options) {
  if (HasParameter(params, "?") || HasParameter(params, "/?") || HasParameter(params, "--help")) {
    ShowHelp(host);
  }
  if (HasParameter(params, "--version"))
    ShowVersion(host);

  int nonSwitches = 0;
  for (std::string_view param : params) {
    if (IsSwitch(param)) {
      String255 word(param);
      UpperCaseText(word);
      ApplySwitch(word, options);
      continue;
    }
    // The name is kept as typed: any length, any case.
    if (nonSwitches == 0)
      options.typedName = param;
    ++nonSwitches;
  }

  const std::optional<std::string> found = LocatePhraseFile(host, options.typedName);
  if (!found) {
    const std::string shown = AsText(options.typedName);
    switch (WhyNotFound(host.files, options.typedName)) {
      case LocateFailure::Directory:
        console::FatalError(host, "\"^C11" + shown + "^C12\" \x8A una Cartella, Non un File%n");
      case LocateFailure::Unreadable:
        console::FatalError(host,
                            "File \"^C11" + shown + "^C12\" Non Leggibile: Permesso Negato%n");
      case LocateFailure::NotFound:
        break;
    }
    console::FatalError(host, "File \"^C11" + shown + "^C12\" Non Trovato%n");
  }
  options.fileName = *found;
}

}  // namespace mottario::cmdline
