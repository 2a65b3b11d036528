/*
 * Holds the constant table of options and turns its rows into the text that the lists and a shell
 * show. OptionWords builds the spellings of a row without a value; OptionSpellings takes those
 * same words and has ValueAfter supply what follows each, so the two agree on which spellings
 * exist and in what order. TakesWordValue looks at nothing but the row's kind of value. The table
 * is constexpr and no function keeps state, so they can be called in any order.
 */
#include "cmdline/option_table.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"

namespace mottario::cmdline {
namespace {

using F = OptionForm;
using V = OptionValue;
using C = CompletionHint;

// A new option is a row here and a case where the reader applies it. The help texts are
// Italian, in code page 437, each marked as a message of the catalogs (a translation takes the
// same rows); their accented letters are octal escapes, which end after three digits: \205 a
// grave, \212 e grave, \225 o grave, \227 u grave. Each row of --help stays within 79 columns.
constexpr OptionRow kOptions[] = {
    {OptionId::TextColour,
     F::Switch,
     {"/CT", ""},
     "",
     V::Colour,
     15,
     "n",
     platform::Italian("colore del testo, da 0 a 15 (se non dato: quello del\n"
                       "terminale, in grassetto; 15 con /CS)"),
     C::Colour},
    {OptionId::AuthorColour,
     F::Switch,
     {"/CA", ""},
     "",
     V::Colour,
     15,
     "n",
     platform::Italian("colore dell'autore, da 0 a 15 (se non dato: quello del\n"
                       "terminale; 7 con /CS)"),
     C::Colour},
    {OptionId::Background,
     F::Switch,
     {"/CS", ""},
     "",
     V::Colour,
     7,
     "n",
     platform::Italian("colore dello sfondo, da 0 a 7 (se non dato: nessuno,\n"
                       "lo sfondo del terminale)"),
     C::Colour},
    {OptionId::Test,
     F::Switch,
     {"/T", ""},
     "",
     V::None,
     0,
     "",
     platform::Italian("test: rapporto sul file e scorrimento delle sue frasi")},
    {OptionId::Reset,
     F::Switch,
     {"/R", ""},
     "",
     V::None,
     0,
     "",
     platform::Italian("azzera le frasi gi\205 mostrate e le conta di nuovo")},
    {OptionId::Short,
     F::Letter,
     {"-s", ""},
     "short",
     V::None,
     0,
     "",
     platform::Italian("solo frasi brevi, di al pi\227 N caratteri")},
    {OptionId::Long,
     F::Letter,
     {"-l", ""},
     "long",
     V::None,
     0,
     "",
     platform::Italian("solo frasi lunghe, di pi\227 di N caratteri")},
    {OptionId::Length,
     F::Letter,
     {"-n", ""},
     "length",
     V::Length,
     0,
     "N",
     platform::Italian("il limite tra brevi e lunghe (predefinito 160)"),
     C::Number},
    {OptionId::Match,
     F::Letter,
     {"-m", ""},
     "match",
     V::Pattern,
     0,
     "P",
     platform::Italian("scrive ogni frase in cui si trova P (espressione regolare\n"
                       "PCRE2), sotto il nome del file; non segna nulla"),
     C::Pattern},
    {OptionId::IgnoreCase,
     F::Letter,
     {"-i", ""},
     "ignore-case",
     V::None,
     0,
     "",
     platform::Italian("con -m: maiuscole e minuscole sono uguali")},
    {OptionId::ShowFile,
     F::Letter,
     {"-c", ""},
     "show-file",
     V::None,
     0,
     "",
     platform::Italian("scrive il nome del file prima della frase")},
    {OptionId::ListFiles,
     F::Letter,
     {"-f", ""},
     "files",
     V::None,
     0,
     "",
     platform::Italian("elenca i file con quante frasi hanno e quante ne restano\n"
                       "da mostrare; non mostra frasi")},
    {OptionId::EqualShares,
     F::Letter,
     {"-e", ""},
     "equal",
     V::None,
     0,
     "",
     platform::Italian("a ogni file, nominato o in una cartella, una parte uguale")},
    {OptionId::AllFiles,
     F::Letter,
     {"-a", ""},
     "all",
     V::None,
     0,
     "",
     platform::Italian("con le cartelle anche i loro biscotti offensivi (in off/)")},
    {OptionId::OffensiveOnly,
     F::Letter,
     {"-o", ""},
     "offensive",
     V::None,
     0,
     "",
     platform::Italian("delle cartelle solo i biscotti offensivi (in off/)")},
    {OptionId::KeepUtf8,
     F::Letter,
     {"-u", ""},
     "utf8",
     V::None,
     0,
     "",
     platform::Italian("scrive in UTF-8 qualunque sia il locale")},
    {OptionId::Wait,
     F::Letter,
     {"-w", ""},
     "wait",
     V::None,
     0,
     "",
     platform::Italian("dopo la frase aspetta un secondo ogni 20 caratteri\n"
                       "(almeno 6)")},
    {OptionId::Daily,
     F::Letter,
     {"", ""},
     "daily",
     V::None,
     0,
     "",
     platform::Italian("la stessa frase tutto il giorno, un'altra il giorno dopo")},
    {OptionId::HelpScreen,
     F::Switch,
     {"/?", "-h"},
     "",
     V::None,
     0,
     "",
     platform::Italian("la schermata d'aiuto del programma")},
    {OptionId::OptionList,
     F::Switch,
     {"", ""},
     "help",
     V::None,
     0,
     "",
     platform::Italian("questo testo")},
    {OptionId::Version,
     F::Switch,
     {"-V", ""},
     "version",
     V::None,
     0,
     "",
     platform::Italian("la versione")},
    {OptionId::EndOfOptions,
     F::Switch,
     {"", ""},
     "",
     V::None,
     0,
     "",
     platform::Italian("fine delle opzioni: ci\225 che segue \212 un nome di file")},
};

// The value after a spelling: glued to a colour switch, a word of its own otherwise.
std::string ValueAfter(const OptionRow& option) {
  // Leaves early so that an option without a value gets no space after it: "-s" would otherwise be
  // listed as "-s ".
  if (option.valueName.empty())
    return "";
  // With valueName "n" the colour switch "/CT" gets "n" and reads "/CTn"; with "P" the option "-m"
  // gets " P" and reads "-m P".
  return (option.value == OptionValue::Colour ? "" : " ") + std::string(option.valueName);
}

}  // namespace

bool TakesWordValue(const OptionRow& option) {
  // The kinds are named one by one, so a kind added to OptionValue counts as taking no word until
  // it is listed here.
  return option.value == OptionValue::Length || option.value == OptionValue::Pattern;
}

std::span<const OptionRow> OptionTable() {
  // The span points into the static array, so it stays valid for the whole run and nothing is
  // copied. Rows lie in a different order from the OptionId enumerators, so a row must be found by
  // its id field and not by using the id as an index.
  return kOptions;
}

std::string OptionSpellings(const OptionRow& option) {
  std::string text;
  // The loop keeps the vector returned by OptionWords alive until it ends, so the views of its
  // strings are valid inside the body but must not be kept after it.
  for (const std::string_view word : OptionWords(option)) {
    // OptionWords yields no empty word, so the text is empty just before the first one; the
    // separator thus stands between words and never at either end.
    if (!text.empty())
      text += ", ";
    text += word;
    // The whole word is compared, so a long form such as "--match" still gets its value and reads
    // "--match P".
    if (word != "--")
      text += ValueAfter(option);
  }
  return text;
}

std::vector<std::string> OptionWords(const OptionRow& option) {
  // This row has neither short forms nor a long name, so the steps below would return an empty
  // list for it; its word has to come from the id.
  if (option.id == OptionId::EndOfOptions)
    return {"--"};
  std::vector<std::string> words;
  for (const std::string_view form : option.shortForms) {
    // Unused places in shortForms are empty strings and are skipped: "/CT" gives one word, "/?"
    // and "-h" give two, and the row with just the long name "daily" gives none here.
    if (!form.empty())
      words.emplace_back(form);
  }
  // Without this test a row that has no long name, such as "/CT", would also yield a bare "--",
  // which is the word that ends the options.
  if (!option.longName.empty())
    words.push_back("--" + std::string(option.longName));
  return words;
}

}  // namespace mottario::cmdline
