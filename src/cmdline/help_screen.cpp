#include "cmdline/help_screen.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cmdline/command_line.h"
#include "cmdline/option_table.h"
#include "console/markup.h"
#include "platform/messages.h"
#include "platform/version.h"

namespace mottario::cmdline {
namespace {

// Holds the finished help screen for a second and a half before the program ends.
constexpr int kHelpPauseMs = 1500;

// Every text is code page 437: 0x8A is e grave, 0x85 a grave, 0x95 o grave, 0x97 u grave.
// The accented letters stand in literals of their own, so that no hex escape runs on into
// the letters after it.

// The screen is cleared on background 0, as the old screen was: its colours are chosen for it.
constexpr std::string_view kTitle =
    platform::Italian("^S00^C07%n%c^S01^C14%o^X25*** ^C15MOTTARIO^C14 *** ^C07v");

// Starts at column 13 of the title bar: at most 67 visible characters.
constexpr std::string_view kCredits = platform::Italian(
    "%n^C02%o^X13"
    "Edizione per terminali Linux, a cura degli autori di ^C10MOTTARIO^C02"
    "%n");

// Each row stays within 79 columns, so that none wraps at 80, and each piece of markup within
// its 255 characters; 23 rows in all, and the cursor ends at the start of row 24.
constexpr std::string_view kSyntax[] = {
    platform::Italian("^S00^C14SINTASSI:%n"),
    platform::Italian(
        "^C11MOTTARIO ^C04[^C12NomeFile^C04] [^C13/CT^C12ColTesto^C04] [^C13/CA^C12ColAutore^C04] "
        "[^C13/CS^C12ColSfondo^C04] [^C13/T^C04] [^C13/R^C04] [^C13/?^C04]%n"),
    platform::Italian(
        "         [^C13-s^C04|^C13-l^C04] [^C13-n ^C12N^C04] [^C13-c^C04] [^C13-f^C04] "
        "[^C13-m ^C12Modello ^C04[^C13-i^C04]] [^C13--daily^C04] [^C13--help^C04] [^C13-V^C04]%n"),
};

constexpr std::string_view kFileName[] = {
    platform::Italian(
        "^C12   NomeFile^C03 "
        "\x8A"
        " un file di frasi (^C15.TXT^C03, ^C15.MOT^C03, ^C15.CMP^C03) o di ^C15biscotti della "
        "fortuna^C03,%n"),
    platform::Italian("            o una ^C15cartella^C03 di tali file; ^C13N%%^C03 prima di un "
                      "nome: ^C15N%%^C03 "
                      "delle volte;%n"),
};

constexpr std::string_view kColours[] = {
    platform::Italian("^C12   ColTesto^C03 "
                      "\x8A"
                      " il ^C13c^C03olore del carattere del ^C13t^C03esto (^C15tra 0 e 15^C03);%n"),
    platform::Italian(
        "^C12  ColAutore^C03 "
        "\x8A"
        " il ^C13c^C03olore del carattere dell'^C13a^C03utore (^C15tra 0 e 15^C03);%n"),
    platform::Italian("^C12  ColSfondo^C03 "
                      "\x8A"
                      " il ^C13c^C03olore dello ^C13s^C03fondo (^C15tra 0 e 7^C03);%n"),
};

constexpr std::string_view kFlags[] = {
    platform::Italian("         ^C13/T^C03 effettua un ^C15TEST^C03 sul file passato;%n"),
    platform::Italian(
        "         ^C13/R^C03 esegue un ^C15RESET^C03: azzera la tavola di utilizzo frasi;%n"),
    platform::Italian("      ^C13/? -h^C03 Visualizza questa schermata di aiuto;%n"),
};

constexpr std::string_view kNewOptions[] = {
    platform::Italian("      ^C13-s -l^C03 solo frasi ^C15brevi^C03 o ^C15lunghe^C03, di al pi"
                      "\x97"
                      " o di pi"
                      "\x97"
                      " di ^C12N^C03 caratteri;%n"),
    platform::Italian("       ^C13-n ^C12N^C03 il limite tra brevi e lunghe (^C15160^C03); "
                      "^C13-e^C03 parti uguali "
                      "a ogni file;%n"),
    platform::Italian(
        " ^C13-m ^C12Modello^C03 scrive le frasi che contengono il ^C12Modello^C03; ^C13-i^C03 "
        "ignora le maiuscole;%n"),
    platform::Italian(
        "         ^C13-c^C03 scrive anche il ^C15nome del file^C03; ^C13-f^C03 elenca i file e le "
        "loro frasi;%n"),
    platform::Italian("      ^C13-a -o^C03 con le cartelle anche, o solo, i biscotti "
                      "^C15offensivi^C03 (in off/);%n"),
    platform::Italian(
        "         ^C13-u^C03 scrive in ^C15UTF-8^C03; ^C13-w^C03 aspetta dopo la frase; ^C13--^C03 "
        "chiude le opzioni;%n"),
    platform::Italian("    ^C13--daily^C03 la ^C15stessa frase^C03 tutto il giorno; ^C13--help "
                      "-V^C03 le opzioni, "
                      "la versione.%n"),
};

constexpr std::string_view kDefaults = platform::Italian("   ^C14DEFAULT:^C06 Mottario ^C04");

constexpr std::string_view kDefaultColours =
    platform::Italian(" nei colori del terminale; con /CS: /CT15 /CA7%n");

constexpr std::string_view kLines[] = {
    platform::Italian(
        "^C14Linee: ^C15^S01 ^^ ^C02^S00 ^C11continua^C02 la frase sopra, ^C15^S01 ; ^C02^S00 "
        "\x8A"
        " una ^C11nota^C02; ^C11autore^C02 tra ^C10()^C02 a fine frase.%n"),
    platform::Italian(
        "^C03PPS:^C02 tutte le ^C10linee vuote^C02 saranno saltate.  Altro in: ^C10man "
        "mottario^C07%n"),
};

// Each piece by itself, in the user's language, as the markup writer takes up to
// console::kMaxMarkup characters at once.
void WriteMarkupRows(platform::Console& screen, platform::Messages& messages,
                     std::span<const std::string_view> rows) {
  for (const std::string_view row : rows)
    console::WriteMarkup(screen, messages.Text(row));
}

// The option list, one row a line, each within 79 columns so that no row wraps: a head, a row
// for each option of the table, and a tail. Its accented letters are octal escapes, which end
// after three digits: \202 e acute, \205 a grave, \215 i grave, \225 o grave, \227 u grave.
constexpr std::string_view kOptionListHead[] = {
    platform::Italian("Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]"),
    platform::Italian(
        "Mostra una frase a caso, mai due volte la stessa finch\202 non sono uscite tutte:"),
    platform::Italian("anche fra pi\227 file e cartelle, ogni frase esce una volta per giro."),
    "",
    platform::Italian(
        "  FILE                un file di frasi (.MOT, .TXT, .CMP) o di biscotti della"),
    platform::Italian(
        "                      fortuna (frasi tra righe di un solo %, come quelli di"),
    platform::Italian("                      /usr/share/games/fortunes)"),
    platform::Italian("  CARTELLA            ogni file di frasi o di biscotti che vi si trova"),
    platform::Italian(
        "  N%                  la quota delle volte in cui la frase viene dal nome che"),
    platform::Italian(
        "                      segue; i nomi senza quota si dividono ci\225 che resta"),
    platform::Italian(
        "  senza nomi          MOTTARIO.MOT, cercato qui, nella cartella del programma,"),
    platform::Italian(
        "                      nel PATH, in ~/.local/share/mottario, /usr/share/mottario"),
    "",
    platform::Italian("Opzioni:"),
};

constexpr std::string_view kOptionListTail[] = {
    platform::Italian(
        "Le opzioni con \"/\" si scrivono anche con \"-\", in maiuscolo o in minuscolo;"),
    platform::Italian("quelle di una lettera dopo \"-\" si uniscono (-sc, -sn 100, -n100, -mP)."),
    "",
    platform::Italian(
        "Le frasi mostrate sono segnate in un file .USO (l'indice in un .USS) accanto"),
    platform::Italian(
        "al file di frasi o, dove l\215 non si pu\225 scrivere, in $XDG_STATE_HOME/mottario"),
    platform::Italian("(~/.local/state/mottario), dove --daily tiene anche la frase del giorno."),
    platform::Italian(
        "Uscita: 0 riuscita; 1 nessuna frase trovata da -m, o l'uscita non si pu\225"),
    platform::Italian("scrivere; 2 errore, con un messaggio ERRORE:.  Altro in: man mottario"),
};

// The column where an option's text starts in the option list.
constexpr std::size_t kOptionTextColumn = 22;

void WriteLine(platform::Console& console, std::string_view line) {
  console.Write(line);
  console.LineBreak();
}

// An option's rows: its spellings, then its text, whose further rows stand under the first.
void WriteOptionRows(platform::Console& console, platform::Messages& messages,
                     const OptionRow& option) {
  std::string row = "  " + OptionSpellings(option);
  row.resize(std::max(row.size() + 1, kOptionTextColumn), ' ');
  const std::string help = messages.Text(option.help);
  std::string_view text = help;
  for (;;) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    row += text.substr(0, end);
    WriteLine(console, row);
    if (end == text.size())
      return;
    text.remove_prefix(end + 1);
    row.assign(kOptionTextColumn, ' ');
  }
}

// Leaves the row open: in the help the %n that opens kCredits ends it, and ShowVersion breaks the
// line itself.
void WriteVersion(platform::Console& console) {
  platform::WriteNumber(console, platform::kVersionMajor);
  console.Write('.');
  platform::WriteNumber(console, platform::kVersionMinor);
}

}  // namespace

void ShowHelp(platform::Console& screen, platform::Clock& clock, platform::Messages& messages) {
  const std::uint16_t saved = screen.Attribute();

  console::WriteMarkup(screen, messages.Text(kTitle));
  WriteVersion(screen);
  console::WriteMarkup(screen, messages.Text(kCredits));
  WriteMarkupRows(screen, messages, kSyntax);
  WriteMarkupRows(screen, messages, kFileName);
  WriteMarkupRows(screen, messages, kColours);
  WriteMarkupRows(screen, messages, kFlags);
  WriteMarkupRows(screen, messages, kNewOptions);

  // The help comes before any parameter is applied: the built-in default file.
  const Options defaults;
  console::WriteMarkup(screen, messages.Text(kDefaults));
  screen.Write(defaults.typedName);
  console::WriteMarkup(screen, messages.Text(kDefaultColours));
  WriteMarkupRows(screen, messages, kLines);

  screen.SetAttribute(saved);
  screen.Flush();
  clock.Pause(kHelpPauseMs);
}

void ShowOptionList(platform::Console& console, platform::Messages& messages) {
  for (const std::string_view line : kOptionListHead)
    WriteLine(console, messages.Text(line));
  for (const OptionRow& option : OptionTable())
    WriteOptionRows(console, messages, option);
  for (const std::string_view line : kOptionListTail)
    WriteLine(console, messages.Text(line));
}

void ShowVersion(platform::Console& console) {
  console.Write("MOTTARIO ");
  WriteVersion(console);
  console.LineBreak();
}

}  // namespace mottario::cmdline
