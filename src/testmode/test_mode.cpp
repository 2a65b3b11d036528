#include "testmode/test_mode.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "console/markup.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "phrases/reader_notes.h"
#include "platform/blanks.h"
#include "platform/unicode.h"
#include "platform/version.h"
#include "testmode/reader_notes_listing.h"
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

  phrases::ApplyColours(console, colours, false);
  console.LineBreak();
  console.Write("TEST del File \"");
  console.WriteText(givenName);
  console.Write("\":");
  console.LineBreak();
  phrases::ApplyColours(console, colours, true);
  // As long as the line above: the name's columns and 17.
  for (int i = 0; i < platform::TextWidth(givenName) + 17; ++i)
    console.Write('-');
  console.LineBreak();
}

void WriteDateAndTime(platform::Console& console, std::uint32_t stamp) {
  const platform::DateTime when = platform::UnpackDateTime(stamp);
  WriteNumber(console, when.day);
  console.Write('/');
  WriteNumber(console, when.month);
  console.Write('/');
  WriteNumber(console, when.year);
  console.Write(", ");
  WriteNumber(console, when.hour);
  console.Write(':');
  WriteNumber(console, when.minute);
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

// The file's lines from the notes' read when it counted them, else counted now; its characters
// where they are fewer than its bytes.
void WriteReport(platform::Console& console, const TestedFile& tested,
                 const phrases::Colours& colours, const phrases::ReaderNotes& notes) {
  const usage::UsageTable& table = tested.table;
  const std::int32_t lineCount = notes.lines ? *notes.lines : phrases::CountLines(tested.source);
  phrases::ApplyColours(console, colours, false);

  console.Write(" Tipo File: ");
  if (const std::optional<std::uint8_t> method = tested.source.lines->CodingMethod()) {
    console.Write("Semi-Compresso, metodo ");
    WriteNumber(console, static_cast<std::int8_t>(*method));
  } else if (tested.source.lines->Cookies()) {
    console.Write("Biscotti della Fortuna (testo tra righe di %)");
  } else {
    console.Write("Testo");
  }
  console.LineBreak();

  console.Write("Data & Ora: ");
  WriteDateAndTime(console, table.fileStamp);
  console.LineBreak();

  console.Write("Dimensione: ");
  WriteNumber(console, table.fileSize);
  if (notes.bytesBeyondCharacters > 0 && notes.bytesBeyondCharacters < table.fileSize) {
    console.Write(" Byte, ");
    WriteNumber(console, table.fileSize - notes.bytesBeyondCharacters);
    console.Write(" Caratteri");
  } else {
    console.Write(" Byte (o caratteri)");
  }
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
}

void WriteBrowserHint(platform::Console& console, const phrases::Colours& colours) {
  console.LineBreak();
  phrases::ApplyColours(console, colours, true);
  console.Write("(premi UN TASTO per visualizzare una a una tutte le frasi)");
  console.LineBreak();
}

// Blanks around a number typed at the jump prompt.
constexpr std::string_view kTypedBlanks = " \t";

constexpr std::string_view kPrompt =
    "------ (UN TASTO per la successiva; [P]recedente; [S]alta a; [ESC]e) \r";
constexpr std::string_view kJumpPrompt = "Numero di FRASE a cui SALTARE = ";
constexpr std::string_view kNotANumber = "Non \x8A un Numero";
constexpr std::string_view kOutOfRange = "Numero Fuori Intervallo (1-";

// An optional sign, then decimal digits or "$" and hexadecimal digits: a number, though
// perhaps one too large for 32 bits.
bool LooksLikeNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    text.remove_prefix(1);
  const bool hex = !text.empty() && text.front() == '$';
  if (hex)
    text.remove_prefix(1);
  if (text.empty())
    return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool hexLetter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!digit && !(hex && hexLetter))
      return false;
  }
  return true;
}

// The number of the saying to jump to, asked until one from 1 to phraseCount is typed: the
// entry is the first run of characters that are not blanks, the rest of the line is dropped,
// and a wrong entry is told of before the question comes again. Nothing when the jump is given
// up (Escape, an empty line, the end of the input); the cursor then stands at the start of the
// row below the question.
std::optional<std::int32_t> AskPhraseNumber(platform::Console& console,
                                            platform::Keyboard& keyboard,
                                            std::int32_t phraseCount) {
  String255 line;
  for (;;) {
    console.Write(kJumpPrompt);
    const platform::LineEnd end = keyboard.ReadLine(console, line);
    if (end != platform::LineEnd::kEnter) {
      console.LineBreak();
      return std::nullopt;
    }
    const std::string_view text = platform::SkipBlanks(line.View(), kTypedBlanks);
    if (text.empty())
      return std::nullopt;
    const std::string_view entry = text.substr(0, text.find_first_of(kTypedBlanks));
    const std::optional<std::int32_t> number = console::TextToInteger(entry);
    if (number && *number >= 1 && *number <= phraseCount)
      return number;
    if (number || LooksLikeNumber(entry)) {
      console.Write(kOutOfRange);
      WriteNumber(console, phraseCount);
      console.Write(')');
    } else {
      console.Write(kNotANumber);
    }
    console.LineBreak();
  }
}

bool IsJumpKey(platform::Key key) {
  return key.ch == 'S' || key.ch == 's';
}
bool IsBackKey(platform::Key key) {
  return key.ch == 'P' || key.ch == 'p' ||
         (key.ch == 0 &&
          (key.extended == platform::scan::kUp || key.extended == platform::scan::kPageUp));
}

// The saying a key asks for after saying shown (0 before the first): the one before it, the
// first, the last, or the next (in 64 bits: the next after the 2^31 - 1st is no saying). Past
// the last or below the first, the browser ends.
std::int64_t SayingAskedFor(platform::Key key, std::int32_t shown, std::int32_t phraseCount) {
  if (IsBackKey(key))
    return std::max(std::int64_t{shown} - 1, std::int64_t{1});
  if (key.ch == 0 && key.extended == platform::scan::kHome)
    return 1;
  if (key.ch == 0 && key.extended == platform::scan::kEnd)
    return phraseCount;
  return std::int64_t{shown} + 1;
}

void Browse(platform::Console& console, platform::Keyboard& keyboard, platform::Speaker& speaker,
            platform::Clock& clock, platform::FileHandles& files, const TestedFile& tested,
            const phrases::Colours& colours) {
  phrases::PhraseSource& source = tested.source;
  const std::int32_t phraseCount = tested.table.phraseCount;
  phrases::PhraseBuffer phrase;
  phrases::OpenSource(source);
  std::int32_t shown = 0;  // the saying on the screen, 0 before the first
  WriteSeparator(console);
  platform::Key key = keyboard.ReadKeyPair();
  while (key.ch != platform::kEscape) {
    std::int64_t next = 0;
    if (shown > 0 && IsJumpKey(key)) {
      console.LineBreak();  // the prompt line stays on the screen
      const std::optional<std::int32_t> number = AskPhraseNumber(console, keyboard, phraseCount);
      if (!number) {
        // Given up: the same saying, its prompt again.
        WriteSeparator(console);
        console.Write(kPrompt);
        key = keyboard.ReadKeyPair();
        continue;
      }
      next = *number;
    } else {
      next = SayingAskedFor(key, shown, phraseCount);
    }
    if (next < 1 || next > phraseCount)
      break;
    // The source stands after the saying shown: the next one is read on, any other is gone to.
    if (next != std::int64_t{shown} + 1)
      phrases::GoToPhrase(source, files, tested.indexName, static_cast<std::int32_t>(next));
    phrases::ReadPhrase(source, phrase);
    shown = static_cast<std::int32_t>(next);
    WriteSeparator(console);
    console.Write("--- Frase ");
    WriteNumber(console, shown);
    console.Write(' ');
    console.LineBreak();
    phrases::ShowPhrase(console, speaker, clock, keyboard, phrase, colours, true);
    WriteSeparator(console);
    console.Write(kPrompt);
    key = keyboard.ReadKeyPair();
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
                 platform::Speaker& speaker, platform::Clock& clock, platform::FileHandles& files,
                 const TestedFile& tested, const phrases::Colours& colours) {
  WriteTitle(console, tested.givenName, colours);
  // One read of a text file gives both the report's line count and the notes.
  const phrases::ReaderNotes notes = phrases::ScanReaderNotes(tested.source);
  WriteReport(console, tested, colours, notes);
  WriteReaderNotes(console, notes, colours, tested.source.lines->CodingMethod().has_value());
  WriteBrowserHint(console, colours);
  Browse(console, keyboard, speaker, clock, files, tested, colours);
}

}  // namespace mottario::testmode
