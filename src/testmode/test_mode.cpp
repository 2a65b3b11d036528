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

constexpr std::string_view kCreditsText = platform::Italian("Un Detto Diverso a Ogni Avvio");
constexpr std::string_view kSecondCreditsText =
    platform::Italian("Programma Libero per il Terminale");

// 79 dashes and a carriage return: fills the row without wrapping and leaves the cursor at its
// start, so the text written next overwrites the first dashes.
constexpr std::size_t kSeparatorDashes = 79;

using platform::WriteNumber;

void WriteSeparator(platform::Console& console) {
  for (std::size_t i = 0; i < kSeparatorDashes; ++i)
    console.Write('-');
  console.Write('\r');
}

// A text of one count, as its language words one or several: the singular for exactly 1.
std::string Counted(platform::Messages& messages, std::int64_t count, std::string_view singular,
                    std::string_view plural) {
  return platform::Translate(messages, PluralForm(count, singular, plural),
                             {std::to_string(count)});
}

void WriteLine(platform::Console& console, std::string_view text) {
  console.Write(text);
  console.LineBreak();
}

void WriteTitle(platform::Console& console, platform::Messages& messages,
                std::string_view givenName, const phrases::Colours& colours) {
  console::WriteMarkup(console, "^S01%o%n%o ^C09 - ^C15MOTTARIO ^C11");
  WriteNumber(console, platform::kVersionMajor);
  console.Write('.');
  WriteNumber(console, platform::kVersionMinor);
  std::string credits = "^C09 - ^C12";
  credits += messages.Text(kCreditsText);
  credits += "%n%o^X41^C03(";
  credits += messages.Text(kSecondCreditsText);
  credits += ")%n%o^S00^C07%n";
  console::WriteMarkup(console, credits);

  phrases::ApplyColours(console, colours, false);
  console.LineBreak();
  // The name is UTF-8 text within code page 437 words: the words stand on either side of it.
  const std::string heading = messages.Text("TEST del File \"{1}\":");
  const std::size_t slot = std::min(heading.find("{1}"), heading.size());
  const std::string_view before = std::string_view(heading).substr(0, slot);
  const std::string_view after =
      std::string_view(heading).substr(std::min(slot + 3, heading.size()));
  console.Write(before);
  console.WriteText(givenName);
  console.Write(after);
  console.LineBreak();
  phrases::ApplyColours(console, colours, true);
  // As long as the line above.
  const auto dashes =
      before.size() + after.size() + static_cast<std::size_t>(platform::TextWidth(givenName));
  for (std::size_t i = 0; i < dashes; ++i)
    console.Write('-');
  console.LineBreak();
}

std::string DateAndTime(platform::Messages& messages, std::uint32_t stamp) {
  const platform::DateTime when = platform::UnpackDateTime(stamp);
  return platform::Translate(
      messages, "Data & Ora: {1}/{2}/{3}, {4}:{5}",
      {std::to_string(when.day), std::to_string(when.month), std::to_string(when.year),
       std::to_string(when.hour), std::to_string(when.minute)});
}

// The phrases the limits leave out, on a line of their own when there are any. Only a file
// at a limit is read through for them.
void WriteLeftOut(platform::Console& console, platform::Messages& messages,
                  const TestedFile& tested) {
  if (tested.table.phraseCount < phrases::kMaxCountedPhrases &&
      tested.table.fileSize < std::numeric_limits<std::int32_t>::max())
    return;
  const std::int64_t leftOut = phrases::CountPhrasesLeftOut(tested.source);
  if (leftOut <= 0)
    return;
  WriteLine(console,
            Counted(messages, leftOut,
                    platform::Italian("    Limite: {1} Frase Oltre il Limite, non Letta"),
                    platform::Italian("    Limite: {1} Frasi Oltre il Limite, non Lette")));
}

// The file's lines from the notes' read when it counted them, else counted now; its characters
// where they are fewer than its bytes.
// The kind of file, on its line of the report.
std::string FileKind(platform::Messages& messages, const TestedFile& tested) {
  if (const std::optional<std::uint8_t> method = tested.source.lines->CodingMethod()) {
    return platform::Translate(messages, " Tipo File: Semi-Compresso, metodo {1}",
                               {std::to_string(static_cast<std::int8_t>(*method))});
  }
  if (tested.source.lines->Cookies())
    return messages.Text(" Tipo File: Biscotti della Fortuna (testo tra righe di %)");
  return messages.Text(" Tipo File: Testo");
}

// The file's size in bytes, and in characters where they are fewer.
std::string FileSize(platform::Messages& messages, const TestedFile& tested,
                     const phrases::ReaderNotes& notes) {
  const std::int64_t size = tested.table.fileSize;
  if (notes.bytesBeyondCharacters > 0 && notes.bytesBeyondCharacters < size) {
    return platform::Translate(
        messages, "Dimensione: {1} Byte, {2} Caratteri",
        {std::to_string(size), std::to_string(size - notes.bytesBeyondCharacters)});
  }
  return platform::Translate(messages, "Dimensione: {1} Byte (o caratteri)",
                             {std::to_string(size)});
}

void WriteReport(platform::Console& console, platform::Messages& messages, const TestedFile& tested,
                 const phrases::Colours& colours, const phrases::ReaderNotes& notes) {
  const usage::UsageTable& table = tested.table;
  const std::int32_t lineCount = notes.lines ? *notes.lines : phrases::CountLines(tested.source);
  phrases::ApplyColours(console, colours, false);

  WriteLine(console, FileKind(messages, tested));
  WriteLine(console, DateAndTime(messages, table.fileStamp));
  WriteLine(console, FileSize(messages, tested, notes));
  WriteLine(console,
            Counted(messages, lineCount, platform::Italian(" Lunghezza: {1} Linea di Testo"),
                    platform::Italian(" Lunghezza: {1} Linee di Testo")));
  WriteLine(console, Counted(messages, table.phraseCount,
                             platform::Italian(" Struttura: {1} Frase (di una o pi\x97 linee)"),
                             platform::Italian(" Struttura: {1} Frasi (di una o pi\x97 linee)")));
  WriteLeftOut(console, messages, tested);
  const std::int32_t used = usage::CountUsed(table);
  WriteLine(console,
            Counted(messages, used, platform::Italian("  Utilizzo: {1} Frase gi\x85 Utilizzata"),
                    platform::Italian("  Utilizzo: {1} Frasi gi\x85 Utilizzate")));
}

void WriteBrowserHint(platform::Console& console, platform::Messages& messages,
                      const phrases::Colours& colours) {
  console.LineBreak();
  phrases::ApplyColours(console, colours, true);
  console.Write(messages.Text("(premi UN TASTO per visualizzare una a una tutte le frasi)"));
  console.LineBreak();
}

// Blanks around a number typed at the jump prompt.
constexpr std::string_view kTypedBlanks = " \t";

constexpr std::string_view kPrompt =
    platform::Italian("------ (UN TASTO per la successiva; [P]recedente; [S]alta a; [ESC]e) ");
constexpr std::string_view kJumpPrompt = platform::Italian("Numero di FRASE a cui SALTARE = ");
constexpr std::string_view kNotANumber = platform::Italian("Non \x8A un Numero");
constexpr std::string_view kOutOfRange = platform::Italian("Numero Fuori Intervallo (1-{1})");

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
                                            platform::Messages& messages,
                                            std::int32_t phraseCount) {
  String255 line;
  for (;;) {
    console.Write(messages.Text(kJumpPrompt));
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
      console.Write(platform::Translate(messages, kOutOfRange, {std::to_string(phraseCount)}));
    } else {
      console.Write(messages.Text(kNotANumber));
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

void Browse(const TestServices& host, const TestedFile& tested, const phrases::Colours& colours) {
  platform::Console& console = host.console;
  platform::Keyboard& keyboard = host.keyboard;
  // The prompt is asked for once: it is written after every saying, and a carriage return
  // after it leaves the cursor at the start of its row.
  const std::string prompt = host.messages.Text(kPrompt) + '\r';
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
      const std::optional<std::int32_t> number =
          AskPhraseNumber(console, keyboard, host.messages, phraseCount);
      if (!number) {
        // Given up: the same saying, its prompt again.
        WriteSeparator(console);
        console.Write(prompt);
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
      phrases::GoToPhrase(source, host.files, tested.indexName, static_cast<std::int32_t>(next));
    phrases::ReadPhrase(source, phrase);
    shown = static_cast<std::int32_t>(next);
    WriteSeparator(console);
    console.Write(platform::Translate(host.messages, "--- Frase {1} ", {std::to_string(shown)}));
    console.LineBreak();
    phrases::ShowPhrase(console, host.speaker, host.clock, keyboard, phrase, colours, true);
    WriteSeparator(console);
    console.Write(prompt);
    key = keyboard.ReadKeyPair();
  }
  WriteSeparator(console);
  console.Write(host.messages.Text(key.ch == platform::kEscape
                                       ? platform::Italian("-- Visualizzazione Abortita! ")
                                       : platform::Italian("-- Visualizzazione Completata ")));
  console.LineBreak();
  console.LineBreak();
}

}  // namespace

std::string_view PluralForm(std::int64_t count, std::string_view singular,
                            std::string_view plural) {
  return count == 1 ? singular : plural;
}

void RunTestMode(const TestServices& host, const TestedFile& tested,
                 const phrases::Colours& colours) {
  WriteTitle(host.console, host.messages, tested.givenName, colours);
  // One read of a text file gives both the report's line count and the notes.
  const phrases::ReaderNotes notes = phrases::ScanReaderNotes(tested.source);
  WriteReport(host.console, host.messages, tested, colours, notes);
  WriteReaderNotes(host.console, host.messages, notes, colours,
                   tested.source.lines->CodingMethod().has_value());
  WriteBrowserHint(host.console, host.messages, colours);
  Browse(host, tested, colours);
}

}  // namespace mottario::testmode
