// The program's texts in the user's language. Italian is the program's own language: a text is
// asked for by its Italian form (code page 437 with markup), and a catalog of the user's
// language gives it back translated, else it stays as it is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace mottario::platform {

class Messages {
 public:
  virtual ~Messages() = default;
  // The text in the user's language as code page 437 markup; the Italian text itself where
  // no catalog translates it.
  virtual std::string Text(std::string_view italian) = 0;
};

// Marks an Italian text kept apart from its lookup (a constant) as a message of the catalogs,
// so that the catalogs' template takes it; the text itself.
constexpr std::string_view Italian(std::string_view text) {
  return text;
}

// The text with each "{1}" to "{9}" replaced by that argument, counted from 1. A number
// without an argument, and every other brace, stay as they are.
std::string FillIn(std::string_view text, std::initializer_list<std::string_view> arguments);

// The Italian text in the user's language, its arguments filled in after the lookup, so that
// a translation may put them in another order.
std::string Translate(Messages& messages, std::string_view italian,
                      std::initializer_list<std::string_view> arguments = {});

// The languages of the messages' locale, as gettext takes them, most precise first: the
// locale is the first of $LC_ALL, $LC_MESSAGES and $LANG that is set and not empty; none for
// the C or POSIX locale (with a codeset or not); else each entry of $LANGUAGE (a list
// separated by ":"), or the locale itself when it is not set. An entry "it_IT.UTF-8@euro"
// gives "it_IT.UTF-8@euro", "it_IT" and "it", each also the name of a folder of cookie files or
// catalogs. An entry that could not be one folder's name (empty, ".", "..", with a "/") is
// left out; none twice.
std::vector<std::string> LocaleLanguages(Process& process);

// The messages of the program's catalogs (gettext's .mo files of the domain under
// "<folder>/<language>/LC_MESSAGES"), looked for in the CatalogFolders of the running
// program, the first that holds the domain's catalog of a language of the locale winning.
// Nothing is read, asked or set before the first text is asked for, so a run that shows no
// message never opens a catalog.
class CatalogMessages : public Messages {
 public:
  CatalogMessages(Process& process, std::string domain);
  std::string Text(std::string_view italian) override;

 private:
  // Whether a catalog may translate: the languages and the folder chosen once, at the first
  // text.
  bool Ready();

  Process& process_;
  std::string domain_;
  bool started_ = false;
  bool translating_ = false;
};

// The folders where the catalogs of a program at this path lie: beside it in the build folder
// ("<dir>/locale") and under its install prefix ("<prefix>/share/locale").
std::vector<std::string> CatalogFolders(std::string_view programPath);

}  // namespace mottario::platform
