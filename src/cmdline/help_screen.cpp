#include "cmdline/help_screen.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "cmdline/command_line.h"
#include "console/markup.h"
#include "platform/version.h"

namespace mottario::cmdline {
namespace {

constexpr int kHelpPauseMs = 1500;

// Every text is code page 437: 0x8A is e grave, 0x85 a grave, 0x95 o grave, 0x97 u grave.
// The accented letters stand in literals of their own, so that no hex escape runs on into
// the letters after it.

constexpr const char* kTitle = "%n%c^S01^C14%o^X25*** ^C15MOTTARIO^C14 *** ^C07v";

// Starts at column 13 of the title bar: at most 67 visible characters.
constexpr const char* kCredits =
    "%n^C02%o^X13"
    "Edizione per terminali Linux, a cura degli autori di ^C10MOTTARIO^C02"
    "%n";

constexpr const char* kSyntax =
    "^S00^C14SINTASSI:%n^C11MOTTARIO ^C04[^C12NomeFile^C04] [^C13/CT^C12ColTesto^C04] "
    "[^C13/CA^C12ColAutore^C04] [^C13/CS^C12ColSfondo^C04] [^C13/T^C04] [^C13/R^C04] "
    "[^C13/?^C04]%n";

constexpr const char* kFileName =
    "^C12   NomeFile^C03 "
    "\x8A"
    " il nome del file (testo) da cui leggere le frasi di cui una sola%n"
    "            (casualmente)  sar"
    "\x85"
    " stampata;  pu"
    "\x95"
    "  essere  o un file di testo con%n";

constexpr const char* kExtensions =
    "            estensione ^C15.TXT^C03 o ^C15.MOT^C03 o un file semicompresso "
    "(^C15.CMP^C03).%n"
    "^C12   ColTesto^C03 "
    "\x8A"
    " il ^C13c^C03olore del carattere del ^C13t^C03esto (^C15tra 0 e 15^C03);%n";

constexpr const char* kColours =
    "^C12  ColAutore^C03 "
    "\x8A"
    " il ^C13c^C03olore del carattere dell'^C13a^C03utore (^C15tra 0 e 15^C03);%n"
    "^C12  ColSfondo^C03 "
    "\x8A"
    " il ^C13c^C03olore dello ^C13s^C03fondo (^C15tra 0 e 7^C03);%n";

constexpr const char* kFlags =
    "         ^C13/T^C03 effettua un ^C15TEST^C03 sul file passato;%n"
    "         ^C13/R^C03 esegue un ^C15RESET^C03: azzera la tavola di utilizzo frasi;%n"
    "         ^C13/?^C03 Visualizza questa schermata di aiuto.%n";

constexpr const char* kDefaults = "   ^C14DEFAULT:^C06 Mottario ^C04";

constexpr const char* kTextFileNote =
    "%n^C14NOTA SUL FILE DI TESTO: ^C02il file  passato in "
    "\"^C12NomeFile^C02\" deve avere estensione%n"
    "\"^C10.MOT^C02\" ma si tratta sempre di un file di testo (^C10TXT^C02) in formato ASCII.%n";

constexpr const char* kPhrases =
    "Il file serve per contenere tutte le possibili ^C10frasi^C02, ognuna delle quali pu"
    "\x95"
    "%nessere composta da ^C10una o pi"
    "\x97"
    " linee^C02 consecutive (ognuna di max. ^C1080 caratteri^C02).%n";

constexpr const char* kSpecialCharacters =
    "All'^C10inizio^C02 di ogni ^C10linea^C02 pu"
    "\x95"
    " essere messo uno dei seguenti ^C10caratteri speciali^C02:%n";

constexpr const char* kContinuation =
    " - ^C15^S01 ^^ ^C02^S00 = la linea sar"
    "\x85"
    " vista come una ^C11continuazione^C02 della frase contenuta%n"
    "         nelle ^C10linee^C02 precedenti (serve per scrivere una frase su pi"
    "\x97"
    " linee);%n";

constexpr const char* kNote =
    " - ^C15^S01 ; ^C02^S00 = la linea sar"
    "\x85"
    " vista come una ^C11nota^C02 e perci"
    "\x95"
    " ^C10trascurata^C02.%n"
    "^C03 PS:^C02 in ogni frase l'^C11autore^C02 deve essere tra parentesi ^C10tonde^C02 e a "
    "^C10fine^C02 frase.%n";

// Ends on row 24 and goes up to row 23, so that the final line break leaves the cursor at
// the start of row 24.
constexpr const char* kEmptyLines =
    "^C03PPS:^C02 tutte le ^C10linee vuote^C02 saranno saltate.^Y23^C07";

// The option list, one row a line, each within 79 columns so that no row wraps. Its accented
// letters are octal escapes, which end after three digits: \202 e acute, \205 a grave, \212 e
// grave, \215 i grave, \225 o grave, \227 u grave.
constexpr std::string_view kOptionList[] = {
    "Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]",
    "Mostra una frase a caso, mai due volte la stessa finch\202 non sono uscite tutte:",
    "anche fra pi\227 file e cartelle, ogni frase esce una volta per giro.",
    "",
    "  FILE                un file di frasi (.MOT, .TXT, .CMP) o di biscotti della",
    "                      fortuna (frasi tra righe di un solo %, come quelli di",
    "                      /usr/share/games/fortunes)",
    "  CARTELLA            ogni file di frasi o di biscotti che vi si trova",
    "  N%                  la quota delle volte in cui la frase viene dal nome che",
    "                      segue; i nomi senza quota si dividono ci\225 che resta",
    "  senza nomi          MOTTARIO.MOT, cercato qui, nella cartella del programma,",
    "                      nel PATH, in ~/.local/share/mottario, /usr/share/mottario",
    "",
    "Opzioni:",
    "  /CTn                colore del testo, da 0 a 15 (predefinito 15)",
    "  /CAn                colore dell'autore, da 0 a 15 (predefinito 7)",
    "  /CSn                colore dello sfondo, da 0 a 7 (predefinito 0)",
    "  /T                  test: rapporto sul file e scorrimento delle sue frasi",
    "  /R                  azzera le frasi gi\205 mostrate e le conta di nuovo",
    "  -s, --short         solo frasi brevi, di al pi\227 N caratteri",
    "  -l, --long          solo frasi lunghe, di pi\227 di N caratteri",
    "  -n N, --length N    il limite tra brevi e lunghe (predefinito 160)",
    "  -m P, --match P     scrive ogni frase in cui si trova P (espressione regolare",
    "                      estesa POSIX), sotto il nome del file; non segna nulla",
    "  -i, --ignore-case   con -m: maiuscole e minuscole sono uguali",
    "  -c, --show-file     scrive il nome del file prima della frase",
    "  -f, --files         elenca i file con quante frasi hanno e quante ne restano",
    "                      da mostrare; non mostra frasi",
    "  --daily             la stessa frase tutto il giorno, un'altra il giorno dopo",
    "  /?, -h              la schermata d'aiuto del programma",
    "  --help              questo testo",
    "  -V, --version       la versione",
    "  --                  fine delle opzioni: ci\225 che segue \212 un nome di file",
    "Le opzioni con \"/\" si scrivono anche con \"-\", in maiuscolo o in minuscolo.",
    "",
    "Le frasi mostrate sono segnate in un file .USO (l'indice in un .USS) accanto",
    "al file di frasi o, dove l\215 non si pu\225 scrivere, in $XDG_STATE_HOME/mottario",
    "(~/.local/state/mottario), dove --daily tiene anche la frase del giorno.",
    "Uscita: 0 riuscita; 1 nessuna frase trovata da -m, o l'uscita non si pu\225",
    "scrivere; 2 errore, con un messaggio ERRORE:.  Altro in: man mottario",
};

void WriteVersion(platform::Console& console) {
  platform::WriteNumber(console, platform::kVersionMajor);
  console.Write('.');
  platform::WriteNumber(console, platform::kVersionMinor);
}

}  // namespace

void ShowHelp(platform::Services& host) {
  platform::Console& screen = host.console;
  const std::uint16_t saved = screen.Attribute();

  console::WriteMarkup(screen, kTitle);
  WriteVersion(screen);
  console::WriteMarkup(screen, kCredits);
  console::WriteMarkup(screen, kSyntax);
  console::WriteMarkup(screen, kFileName);
  console::WriteMarkup(screen, kExtensions);
  console::WriteMarkup(screen, kColours);
  console::WriteMarkup(screen, kFlags);

  // The help comes before any parameter is applied: the built-in defaults.
  const Options defaults;
  console::WriteMarkup(screen, kDefaults);
  screen.Write(defaults.typedName);
  screen.Write(" /CT");
  platform::WriteNumber(screen, defaults.textColour);
  screen.Write(" /CA");
  platform::WriteNumber(screen, defaults.authorColour);
  screen.Write(" /CS");
  platform::WriteNumber(screen, defaults.backgroundColour);

  console::WriteMarkup(screen, kTextFileNote);
  console::WriteMarkup(screen, kPhrases);
  console::WriteMarkup(screen, kSpecialCharacters);
  console::WriteMarkup(screen, kContinuation);
  console::WriteMarkup(screen, kNote);
  console::WriteMarkup(screen, kEmptyLines);

  screen.SetAttribute(saved);
  screen.LineBreak();
  screen.Flush();
  host.clock.Pause(kHelpPauseMs);
  platform::EndProgram(host, 0);
}

void ShowOptionList(platform::Services& host) {
  for (const std::string_view line : kOptionList) {
    host.console.Write(line);
    host.console.LineBreak();
  }
  platform::EndProgram(host, 0);
}

void ShowVersion(platform::Services& host) {
  host.console.Write("MOTTARIO ");
  WriteVersion(host.console);
  host.console.LineBreak();
  platform::EndProgram(host, 0);
}

}  // namespace mottario::cmdline
