#include "platform/messages.h"

#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/cp437.h"
#include "platform/unicode.h"

namespace mottario::platform {
namespace {

// Whether the locale's name is that of the C locale, which has no language: "C", "POSIX",
// or either with a codeset or modifier ("C.UTF-8").
bool WithoutLanguage(std::string_view locale) {
  const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  return base.empty() || base == "C" || base == "POSIX";
}

// Whether the text can stand as the name of one folder.
bool FolderName(std::string_view text) {
  return !text.empty() && text != "." && text != ".." && text.find('/') == std::string_view::npos;
}

// The entries of a list separated by ":", empty ones left out.
std::vector<std::string_view> ListEntries(std::string_view list) {
  std::vector<std::string_view> entries;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    if (colon != 0)
      entries.push_back(list.substr(0, colon));
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
  }
  return entries;
}

// The directory of a path ending in "/", or empty when the path has no "/".
std::string_view DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

// UTF-8 text from a catalog as code page 437: ASCII as it is, each other character its glyph's
// byte or a plain form.
std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char decoded = DecodeUtf8At(text, pos);
    out += decoded.valid ? Cp437FromUnicode(decoded.codePoint).text : std::string_view("?");
    pos += decoded.length;
  }
  return out;
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> arguments) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool slot = text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' &&
                      text[i + 1] >= '1' && text[i + 1] <= '9';
    const auto number = slot ? static_cast<std::size_t>(text[i + 1] - '1') : arguments.size();
    if (number < arguments.size()) {
      out += *(arguments.begin() + number);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Translate(Messages& messages, std::string_view italian,
                      std::initializer_list<std::string_view> arguments) {
  return FillIn(messages.Text(italian), arguments);
}

std::vector<std::string> LocaleLanguages(Process& process) {
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = process.Environment(variable);
    if (!locale.empty())
      break;
  }
  std::vector<std::string> languages;
  if (WithoutLanguage(locale))
    return languages;
  std::string list = process.Environment("LANGUAGE");
  if (list.empty())
    list = locale;
  for (std::string_view whole : ListEntries(list)) {
    if (WithoutLanguage(whole))
      continue;
    // The whole name, then without codeset and modifier, then the language alone.
    for (std::string_view name : {whole, whole.substr(0, whole.find_first_of(".@")),
                                  whole.substr(0, whole.find_first_of("_.@"))}) {
      if (FolderName(name) &&
          std::find(languages.begin(), languages.end(), name) == languages.end())
        languages.emplace_back(name);
    }
  }
  return languages;
}

std::vector<std::string> CatalogFolders(std::string_view programPath) {
  const std::string_view directory = DirectoryOf(programPath);
  if (directory.empty())
    return {};
  std::vector<std::string> folders{std::string(directory) + "locale"};
  // The program's path comes from the system without "." or ".." or links on the way, so the
  // prefix above its bin directory is found by the text alone.
  if (directory.size() > 1) {
    const std::string_view prefix = DirectoryOf(directory.substr(0, directory.size() - 1));
    if (!prefix.empty())
      folders.push_back(std::string(prefix) + "share/locale");
  }
  return folders;
}

CatalogMessages::CatalogMessages(Process& process, std::string domain)
    : process_(process), domain_(std::move(domain)) {}

bool CatalogMessages::Ready() {
  if (started_)
    return translating_;
  started_ = true;
  const std::vector<std::string> languages = LocaleLanguages(process_);
  if (languages.empty())
    return false;
  const auto holds = [this, &languages](const std::string& folder) {
    return std::any_of(languages.begin(), languages.end(), [&](const std::string& language) {
      return IsFile(folder + "/" + language + "/LC_MESSAGES/" + domain_ + ".mo");
    });
  };
  const std::vector<std::string> folders = CatalogFolders(process_.ProgramPath());
  const auto folder = std::find_if(folders.begin(), folders.end(), holds);
  if (folder == folders.end())
    return false;
  std::string list;
  for (const std::string& language : languages)
    list += (list.empty() ? "" : ":") + language;
  // gettext reads the languages from LANGUAGE whenever the messages' locale is not "C";
  // C.UTF-8, built into the C library, is such a locale on every system, whichever locales
  // are generated, so the locale the user asked for need not exist here.
  if (std::setlocale(LC_MESSAGES, "C.UTF-8") == nullptr ||
      setenv("LANGUAGE", list.c_str(), 1) != 0 ||
      bindtextdomain(domain_.c_str(), folder->c_str()) == nullptr ||
      bind_textdomain_codeset(domain_.c_str(), "UTF-8") == nullptr)
    return false;
  translating_ = true;
  return true;
}

std::string CatalogMessages::Text(std::string_view italian) {
  // The empty key is the catalog's own header, no text of the program's.
  if (italian.empty() || !Ready())
    return std::string(italian);
  // The catalogs hold the texts in UTF-8.
  const std::string key = Cp437TextToUtf8(italian);
  const char* found = dgettext(domain_.c_str(), key.c_str());
  // gettext gives back the key itself where no catalog translates it.
  if (found == key.c_str())
    return std::string(italian);
  return Utf8ToCp437(found);
}

}  // namespace mottario::platform
