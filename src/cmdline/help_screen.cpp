#include "cmdline/help_screen.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmdline/command_line.h"
#include "cmdline/option_table.h"
#include "console/markup.h"
#include "platform/messages.h"
#include "platform/version.h"

namespace mottario::cmdline {
namespace {

constexpr int kHelpPauseMs = 1500;

// Every text is code page 437: 0x8A is e grave, 0x85 a grave, 0x95 o grave, 0x97 u grave.
// The accented letters stand in literals of their own, so that no hex escape runs on into
// the letters after it.

constexpr std::string_view kTitle =
    platform::Italian("%n%c^S01^C14%o^X25*** ^C15MOTTARIO^C14 *** ^C07v");

// Starts at column 13 of the title bar: at most 67 visible characters.
constexpr std::string_view kCredits = platform::Italian(
    "%n^C02%o^X13"
    "Edizione per terminali Linux, a cura degli autori di ^C10MOTTARIO^C02"
    "%n");

constexpr std::string_view kSyntax = platform::Italian(
    "^S00^C14SINTASSI:%n^C11MOTTARIO ^C04[^C12NomeFile^C04] [^C13/CT^C12ColTesto^C04] "
    "[^C13/CA^C12ColAutore^C04] [^C13/CS^C12ColSfondo^C04] [^C13/T^C04] [^C13/R^C04] "
    "[^C13/?^C04]%n");

constexpr std::string_view kFileName = platform::Italian(
    "^C12   NomeFile^C03 "
    "\x8A"
    " il nome del file (testo) da cui leggere le frasi di cui una sola%n"
    "            (casualmente)  sar"
    "\x85"
    " stampata;  pu"
    "\x95"
    "  essere  o un file di testo con%n");

constexpr std::string_view kExtensions = platform::Italian(
    "            estensione ^C15.TXT^C03 o ^C15.MOT^C03 o un file semicompresso "
    "(^C15.CMP^C03).%n"
    "^C12   ColTesto^C03 "
    "\x8A"
    " il ^C13c^C03olore del carattere del ^C13t^C03esto (^C15tra 0 e 15^C03);%n");

constexpr std::string_view kColours = platform::Italian(
    "^C12  ColAutore^C03 "
    "\x8A"
    " il ^C13c^C03olore del carattere dell'^C13a^C03utore (^C15tra 0 e 15^C03);%n"
    "^C12  ColSfondo^C03 "
    "\x8A"
    " il ^C13c^C03olore dello ^C13s^C03fondo (^C15tra 0 e 7^C03);%n");

constexpr std::string_view kFlags = platform::Italian(
    "         ^C13/T^C03 effettua un ^C15TEST^C03 sul file passato;%n"
    "         ^C13/R^C03 esegue un ^C15RESET^C03: azzera la tavola di utilizzo frasi;%n"
    "         ^C13/?^C03 Visualizza questa schermata di aiuto.%n");

constexpr std::string_view kDefaults = platform::Italian("   ^C14DEFAULT:^C06 Mottario ^C04");

constexpr std::string_view kTextFileNote = platform::Italian(
    "%n^C14NOTA SUL FILE DI TESTO: ^C02il file  passato in "
    "\"^C12NomeFile^C02\" deve avere estensione%n"
    "\"^C10.MOT^C02\" ma si tratta sempre di un file di testo (^C10TXT^C02) in formato ASCII.%n");

constexpr std::string_view kPhrases = platform::Italian(
    "Il file serve per contenere tutte le possibili ^C10frasi^C02, ognuna delle quali pu"
    "\x95"
    "%nessere composta da ^C10una o pi"
    "\x97"
    " linee^C02 consecutive (ognuna di max. ^C1080 caratteri^C02).%n");

constexpr std::string_view kSpecialCharacters = platform::Italian(
    "All'^C10inizio^C02 di ogni ^C10linea^C02 pu"
    "\x95"
    " essere messo uno dei seguenti ^C10caratteri speciali^C02:%n");

constexpr std::string_view kContinuation = platform::Italian(
    " - ^C15^S01 ^^ ^C02^S00 = la linea sar"
    "\x85"
    " vista come una ^C11continuazione^C02 della frase contenuta%n"
    "         nelle ^C10linee^C02 precedenti (serve per scrivere una frase su pi"
    "\x97"
    " linee);%n");

constexpr std::string_view kNote = platform::Italian(
    " - ^C15^S01 ; ^C02^S00 = la linea sar"
    "\x85"
    " vista come una ^C11nota^C02 e perci"
    "\x95"
    " ^C10trascurata^C02.%n"
    "^C03 PS:^C02 in ogni frase l'^C11autore^C02 deve essere tra parentesi ^C10tonde^C02 e a "
    "^C10fine^C02 frase.%n");

// Ends on row 24 and goes up to row 23, so that the final line break leaves the cursor at
// the start of row 24.
constexpr std::string_view kEmptyLines =
    platform::Italian("^C03PPS:^C02 tutte le ^C10linee vuote^C02 saranno saltate.^Y23^C07");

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

void WriteVersion(platform::Console& console) {
  platform::WriteNumber(console, platform::kVersionMajor);
  console.Write('.');
  platform::WriteNumber(console, platform::kVersionMinor);
}

}  // namespace

void ShowHelp(platform::Console& screen, platform::Clock& clock, platform::Messages& messages) {
  const auto write = [&screen, &messages](std::string_view italian) {
    console::WriteMarkup(screen, messages.Text(italian));
  };
  const std::uint16_t saved = screen.Attribute();

  write(kTitle);
  WriteVersion(screen);
  write(kCredits);
  write(kSyntax);
  write(kFileName);
  write(kExtensions);
  write(kColours);
  write(kFlags);

  // The help comes before any parameter is applied: the built-in defaults.
  const Options defaults;
  write(kDefaults);
  screen.Write(defaults.typedName);
  screen.Write(" /CT");
  platform::WriteNumber(screen, defaults.textColour);
  screen.Write(" /CA");
  platform::WriteNumber(screen, defaults.authorColour);
  screen.Write(" /CS");
  platform::WriteNumber(screen, defaults.backgroundColour);

  write(kTextFileNote);
  write(kPhrases);
  write(kSpecialCharacters);
  write(kContinuation);
  write(kNote);
  write(kEmptyLines);

  screen.SetAttribute(saved);
  screen.LineBreak();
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
