// Writes the shell completions of mottario, made from its option table, into a folder:
// make_completions FOLDER writes FOLDER/mottario.bash, FOLDER/_mottario (zsh) and
// FOLDER/mottario.fish. Each completes every option of the table, the colour numbers after a
// colour switch, nothing after an option whose value is a number or a pattern, and file and
// folder names everywhere else.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/option_table.h"
#include "platform/cp437.h"

namespace {

using mottario::cmdline::CompletionHint;
using mottario::cmdline::OptionRow;
using mottario::cmdline::OptionTable;
using mottario::cmdline::OptionWords;
using mottario::cmdline::TakesWordValue;

// The text in single quotes for any of the three shells: a quote inside is ended, escaped and
// begun again.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// An option's help text on one line, in UTF-8.
std::string Description(const OptionRow& option) {
  std::string text(option.help);
  for (char& c : text) {
    if (c == '\n')
      c = ' ';
  }
  return mottario::platform::Cp437ToUtf8(text);
}

// Every word of the options whose value is the next word, quoted, separated by `separator`.
std::string WordsTakingAValue(std::string_view separator) {
  std::string text;
  for (const OptionRow& option : OptionTable()) {
    if (!TakesWordValue(option))
      continue;
    for (const std::string& word : OptionWords(option))
      text += (text.empty() ? "" : std::string(separator)) + Quoted(word);
  }
  return text;
}

// zsh's case branches for the word after an option whose value is a word: a message of what
// to type, from the option's completion hint, and no match.
std::string ZshValueMessages() {
  std::string branches;
  for (const OptionRow& option : OptionTable()) {
    if (!TakesWordValue(option))
      continue;
    std::string words;
    for (const std::string& word : OptionWords(option))
      words += (words.empty() ? "" : "|") + Quoted(word);
    const char* what =
        option.completion == CompletionHint::Number ? "numero" : "espressione regolare";
    branches += "  (" + words + ")\n    _message " + Quoted(what) + "\n    return\n    ;;\n";
  }
  return branches;
}

// A regular expression for a word of bundled letters whose last letter takes the next word as
// its value ("-sn"), in single quotes.
std::string BundleTakingAValue() {
  std::string flags;
  std::string values;
  for (const OptionRow& option : OptionTable()) {
    if (option.form != mottario::cmdline::OptionForm::Letter || option.shortForms[0].empty())
      continue;
    const char letter = option.shortForms[0][1];
    std::string& letters = TakesWordValue(option) ? values : flags;
    letters += static_cast<char>(letter | 0x20);
    letters += static_cast<char>(letter & ~0x20);
  }
  return "'^-[" + flags + "]*[" + values + "]$'";
}

// A shell pattern for the colour switch after either prefix, its letters in any case:
// "[/-][Cc][Tt]".
std::string ColourPattern(std::string_view form) {
  std::string pattern = "[/-]";
  for (const char c : form.substr(1)) {
    pattern += '[';
    pattern += static_cast<char>(c & ~0x20);
    pattern += static_cast<char>(c | 0x20);
    pattern += ']';
  }
  return pattern;
}

std::string Bash() {
  std::string words;
  for (const OptionRow& option : OptionTable()) {
    for (const std::string& word : OptionWords(option))
      words += " " + Quoted(word);
  }
  std::string colours;
  for (const OptionRow& option : OptionTable()) {
    if (option.completion != CompletionHint::Colour)
      continue;
    colours += "  " + ColourPattern(option.shortForms[0]) +
               "*)\n    _mottario_add \"${cur:0:" + std::to_string(option.shortForms[0].size()) +
               "}\"{0.." + std::to_string(option.highest) + "}\n    return\n    ;;\n";
  }
  return "# bash completion for mottario, made from its option table.\n"
         "_mottario_add() {\n"
         "  local word\n"
         "  for word; do\n"
         "    [[ $word == \"$cur\"* ]] && COMPREPLY+=(\"$word\")\n"
         "  done\n"
         "}\n\n"
         "_mottario_files() {\n"
         "  local name\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  while IFS= read -r name; do\n"
         "    COMPREPLY+=(\"$name\")\n"
         "  done < <(compgen -f -- \"$cur\")\n"
         "}\n\n"
         "_mottario() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} i\n"
         "  COMPREPLY=()\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    [[ ${COMP_WORDS[i]} == -- ]] && { _mottario_files; return; }\n"
         "  done\n"
         "  case $prev in\n"
         "  " +
         WordsTakingAValue("|") +
         ") return ;;\n"
         "  esac\n"
         "  local bundle=" +
         BundleTakingAValue() +
         "\n"
         "  [[ $prev =~ $bundle ]] && return\n"
         "  case $cur in\n" +
         colours +
         "  -* | /*)\n"
         "    _mottario_add" +
         words +
         "\n"
         "    [[ $cur == -* ]] && return\n"
         "    ;;\n"
         "  esac\n"
         "  _mottario_files\n"
         "}\n"
         "complete -F _mottario mottario\n";
}

std::string Zsh() {
  std::string described;
  for (const OptionRow& option : OptionTable()) {
    for (const std::string& word : OptionWords(option)) {
      std::string escaped;
      for (const char c : word)
        escaped += c == ':' ? std::string("\\:") : std::string(1, c);
      described += "  " + Quoted(escaped + ":" + Description(option)) + "\n";
    }
  }
  std::string colours;
  for (const OptionRow& option : OptionTable()) {
    if (option.completion != CompletionHint::Colour)
      continue;
    colours += "  (" + ColourPattern(option.shortForms[0]) + "*)\n    compadd -- ${PREFIX[1," +
               std::to_string(option.shortForms[0].size()) + "]}{0.." +
               std::to_string(option.highest) + "}\n    return\n    ;;\n";
  }
  return "#compdef mottario\n"
         "# zsh completion for mottario, made from its option table.\n"
         "local -a mottario_options=(\n" +
         described +
         ")\n"
         "local end=${words[(i)--]}\n"
         "if ((end < CURRENT)); then\n"
         "  _files\n"
         "  return\n"
         "fi\n"
         "if [[ ${words[CURRENT - 1]} =~ " +
         BundleTakingAValue() +
         " ]]; then\n"
         "  _message valore\n"
         "  return\n"
         "fi\n"
         "case ${words[CURRENT - 1]} in\n" +
         ZshValueMessages() +
         "esac\n"
         "case $PREFIX in\n" +
         colours +
         "  (-*)\n"
         "    _describe -t options opzione mottario_options\n"
         "    return\n"
         "    ;;\n"
         "  (/*)\n"
         "    _describe -t switches opzione mottario_options\n"
         "    ;;\n"
         "esac\n"
         "_files\n";
}

std::string Fish() {
  std::string text = "# fish completion for mottario, made from its option table.\n";
  std::string colours;
  for (const OptionRow& option : OptionTable()) {
    const std::string description = Quoted(Description(option));
    for (const std::string& word : OptionWords(option)) {
      // fish's own short and long options, after "-" and "--"; every other word (the old
      // switches after "/", and "--") is offered as an argument for a word that begins so.
      std::string line = "complete -c mottario";
      if (word.size() == 2 && word[0] == '-' && word[1] != '-') {
        line += " -s " + word.substr(1);
      } else if (word.starts_with("--") && word.size() > 2) {
        line += " -l " + word.substr(2);
      } else {
        line += " -n " +
                Quoted("string match -q -- " + Quoted(word.substr(0, 1) + "*") +
                       " (commandline -ct); and not contains -- -- (commandline -opc)") +
                " -a \"" + Quoted(word) + "\"";
      }
      if (TakesWordValue(option))
        line += " -x";
      text += line + " -d " + description + "\n";
    }
    if (option.completion == CompletionHint::Colour) {
      const std::string form(option.shortForms[0]);
      colours += "complete -c mottario -n " +
                 Quoted("string match -qir -- " + Quoted("^[/-]" + form.substr(1)) +
                        " (commandline -ct)") +
                 " -a " +
                 Quoted("(string sub -l " + std::to_string(form.size()) +
                        " -- (commandline -ct))(seq 0 " + std::to_string(option.highest) + ")") +
                 " -d " + description + "\n";
    }
  }
  return text + colours;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "make_completions: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_completions FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const bool written = WriteFile(folder + "/mottario.bash", Bash()) &&
                       WriteFile(folder + "/_mottario", Zsh()) &&
                       WriteFile(folder + "/mottario.fish", Fish());
  return written ? 0 : 1;
}
