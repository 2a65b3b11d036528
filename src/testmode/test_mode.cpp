#include "testmode/test_mode.h"

#include <limits>
#include <optional>
#include <string>

#include "console/markup.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "platform/version.h"
#include "usage/phrase_selection.h"

namespace mottario::testmode {
namespace {

constexpr std::string_view kCreditsText = "Un Detto Diverso a Ogni Avvio";
constexpr std::string_view kSecondCreditsText = "Programma Libero per il Terminale";

// 79 dashes and a carriage return: fills the row without wrapping and leaves the cursor at its
// start, so the text written next overwrites the first dashes.
constexpr std::size_t kSeparatorDashes = 79;

using platform::WriteNumber;

void WriteSeparator(platform::Console& console) {
  for (std::size_t i = 0; i < kSeparatorDashes; ++i)
    console.Write('-');
  console.Write('\r');
}

void WriteTitle(platform::Console& console, std::string_view givenName,
                const phrases::Colours& colours) {
  console::WriteMarkup(console, "^S01%o%n%o ^C09 - ^C15MOTTARIO ^C11");
  WriteNumber(console, platform::kVersionMajor);
  console.Write('.');
  WriteNumber(console, platform::kVersionMinor);
  std::string credits = "^C09 - ^C12";
  credits += kCreditsText;
  credits += "%n%o^X41^C03(";
  credits += kSecondCreditsText;
  credits += ")%n%o^S00^C07%n";
  console::WriteMarkup(console, credits);

  console.SetBackground(colours.background);
  console.SetTextColour(colours.text);
  console.LineBreak();
  console.Write("TEST del File \"");
  console.Write(givenName);
  console.Write("\":");
  console.LineBreak();
  console.SetTextColour(colours.author);
  for (std::size_t i = 0; i < givenName.size() + 17; ++i)
    console.Write('-');
  console.LineBreak();
}

void WriteDateAndTime(platform::Console& console, std::uint32_t stamp) {
  WriteNumber(console, (stamp >> 16) & 0x1F);
  console.Write('/');
  WriteNumber(console, (stamp >> 21) & 0x0F);
  console.Write('/');
  WriteNumber(console, 1980 + ((stamp >> 25) & 0x7F));
  console.Write(", ");
  WriteNumber(console, (stamp >> 11) & 0x1F);
  console.Write(':');
  WriteNumber(console, (stamp >> 5) & 0x3F);
}

// The phrases the limits leave out, on a line of their own when there are any. Only a file
// at a limit is read through for them.
void WriteLeftOut(platform::Console& console, const TestedFile& tested) {
  if (tested.table.phraseCount < phrases::kMaxCountedPhrases &&
      tested.table.fileSize < std::numeric_limits<std::int32_t>::max())
    return;
  const std::int64_t leftOut = phrases::CountPhrasesLeftOut(tested.source);
  if (leftOut <= 0)
    return;
  const bool one = leftOut == 1;
  console.Write("    Limite: ");
  WriteNumber(console, leftOut);
  console.Write(one ? " Frase Oltre il Limite, non Letta" : " Frasi Oltre il Limite, non Lette");
  console.LineBreak();
}

void WriteReport(platform::Console& console, const TestedFile& tested,
                 const phrases::Colours& colours) {
  const usage::UsageTable& table = tested.table;
  const std::int32_t lineCount = phrases::CountLines(tested.source);
  console.SetTextColour(colours.text);

  console.Write(" Tipo File: ");
  if (const std::optional<std::uint8_t> method = tested.source.lines->CodingMethod()) {
    console.Write("Semi-Compresso, metodo ");
    WriteNumber(console, static_cast<std::int8_t>(*method));
  } else {
    console.Write("Testo");
  }
  console.LineBreak();

  console.Write("Data & Ora: ");
  WriteDateAndTime(console, table.fileStamp);
  console.LineBreak();

  console.Write("Dimensione: ");
  WriteNumber(console, table.fileSize);
  console.Write(" Byte (o caratteri)");
  console.LineBreak();

  console.Write(" Lunghezza: ");
  WriteNumber(console, lineCount);
  console.Write(" Line");
  console.Write(static_cast<std::uint8_t>(PluralEnding(lineCount, 'a', 'e')));
  console.Write(" di Testo");
  console.LineBreak();

  console.Write(" Struttura: ");
  WriteNumber(console, table.phraseCount);
  console.Write(" Fras");
  console.Write(static_cast<std::uint8_t>(PluralEnding(table.phraseCount, 'e', 'i')));
  console.Write(" (di una o pi\x97 linee)");
  console.LineBreak();

  WriteLeftOut(console, tested);

  const std::int32_t used = usage::CountUsed(table);
  console.Write("  Utilizzo: ");
  WriteNumber(console, used);
  console.Write(" Fras");
  console.Write(static_cast<std::uint8_t>(PluralEnding(used, 'e', 'i')));
  console.Write(" gi\x85 Utilizzat");
  console.Write(static_cast<std::uint8_t>(PluralEnding(used, 'a', 'e')));
  console.LineBreak();

  console.LineBreak();
  console.SetTextColour(colours.author);
  console.Write("(premi UN TASTO per visualizzare una a una tutte le frasi)");
  console.LineBreak();
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The number typed for a jump: blanks and empty lines before it are skipped, the entry runs to
// the next blank, the rest of its line is dropped. Nothing when it is no number or the input
// ended before one was typed; the line is then ended here, so that what follows starts at the
// beginning of a row as after an entry.
std::optional<std::int32_t> ReadJumpNumber(platform::Console& console,
                                           platform::Keyboard& keyboard) {
  String255 line;
  for (;;) {
    if (!keyboard.ReadLine(console, line)) {
      console.LineBreak();
      return std::nullopt;
    }
    const std::string_view text = line.View();
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
      ++start;
    if (start == text.size())
      continue;
    std::size_t end = start;
    while (end < text.size() && !IsBlank(text[end]))
      ++end;
    return console::TextToInteger(text.substr(start, end - start));
  }
}

void Browse(platform::Console& console, platform::Keyboard& keyboard, platform::Speaker& speaker,
            platform::Clock& clock, platform::Files& files, const TestedFile& tested,
            const phrases::Colours& colours) {
  phrases::PhraseSource& source = tested.source;
  const std::int32_t phraseCount = tested.table.phraseCount;
  phrases::PhraseBuffer phrase;
  phrases::OpenSource(source);
  std::int32_t shown = 0;
  WriteSeparator(console);
  platform::Key key = keyboard.ReadKeyPair();
  while (shown < phraseCount && key.ch != platform::kEscape) {
    phrases::ReadPhrase(source, phrase);
    ++shown;
    WriteSeparator(console);
    console.Write("--- Frase ");
    WriteNumber(console, shown);
    console.Write(' ');
    console.LineBreak();
    phrases::ShowPhrase(console, speaker, clock, keyboard, phrase, colours, true);
    WriteSeparator(console);
    console.Write("------ (UN TASTO per la successiva; [S]alta a; [ESC]e) \r");
    key = keyboard.ReadKeyPair();
    if (key.ch != 'S' && key.ch != 's')
      continue;

    console.LineBreak();
    console.Write("Numero di FRASE a cui SALTARE = ");
    const std::optional<std::int32_t> number = ReadJumpNumber(console, keyboard);
    if (!number || *number < 1 || *number > phraseCount)
      continue;
    phrases::GoToPhrase(source, files, tested.indexName, *number);
    shown = *number - 1;
  }
  WriteSeparator(console);
  console.Write("-- Visualizzazione ");
  console.Write(key.ch == platform::kEscape ? "Abortita! " : "Completata ");
  console.LineBreak();
  console.LineBreak();
}

}  // namespace

char PluralEnding(std::int32_t count, char singular, char plural) {
  return count == 1 ? singular : plural;
}

void RunTestMode(platform::Console& console, platform::Keyboard& keyboard,
                 platform::Speaker& speaker, platform::Clock& clock, platform::Files& files,
                 const TestedFile& tested, const phrases::Colours& colours) {
  WriteTitle(console, tested.givenName, colours);
  WriteReport(console, tested, colours);
  Browse(console, keyboard, speaker, clock, files, tested, colours);
}

}  // namespace mottario::testmode
