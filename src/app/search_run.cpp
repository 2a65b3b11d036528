/*
 * Compiles the user's expression and runs it over the phrase files in order, writing matching
 * sayings as they are found. RunSearch makes the pattern, SearchPhraseFiles goes through the files
 * and adds up the matches, and SearchFile reads one file saying by saying. A file that does not
 * open, a pattern that reaches its bounds or an output that takes no more text ends the search
 * early. The result carries this back to RunSearch, which turns it into a message and an exit
 * status.
 */
#include "app/search_run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/run_messages.h"
#include "console/markup.h"
#include "phrases/line_source.h"
#include "phrases/phrase_reader.h"
#include "platform/cp437.h"
#include "platform/unicode.h"

namespace mottario::app {
namespace {

// Of a long expression the message shows this many characters and "...".
constexpr std::size_t kLongestShownExpression = 40;

// The first characters of UTF-8 text, as many as count, and whether that is all of it.
std::string_view FirstCharacters(std::string_view utf8, std::size_t count, bool& whole) {
  // end advances by whole decoded characters, so the cut does not split one: with a count of 2,
  // "àbc" is cut at byte 3 and whole is false.
  std::size_t end = 0;
  for (; end < utf8.size() && count > 0; --count)
    end += platform::DecodeUtf8At(utf8, end).length;
  whole = end == utf8.size();
  return utf8.substr(0, end);
}

// A line of the search's own (the file line, a separator; UTF-8) in the author colour.
void WriteOwnLine(platform::Console& console, std::string_view text,
                  const phrases::Colours& colours) {
  // The attribute is put back before the line break, so the author colours end with this row; the
  // clearing to the end of the row must come earlier, while they are still set.
  const std::uint16_t saved = console.Attribute();
  console.SetBackground(colours.background);
  console.SetTextColour(colours.author);
  console.WriteText(text);
  console.ClearToEndOfRow();
  console.SetAttribute(saved);
  console.LineBreak();
}

// The texts are returned in Italian; RunSearch passes them through Messages::Text before they go
// into its message.
std::string_view FaultText(platform::PatternFault fault) {
  using platform::PatternFault;
  switch (fault) {
    case PatternFault::UnclosedBracket:
      return platform::Italian("Parentesi Quadra Non Chiusa");
    case PatternFault::UnclosedParenthesis:
      return platform::Italian("Parentesi Tonde Non Appaiate");
    case PatternFault::BadBraceContent:
      return platform::Italian("Numero di Ripetizioni Non Valido");
    case PatternFault::BadRange:
      return platform::Italian("Intervallo Non Valido");
    case PatternFault::UnknownClass:
      return platform::Italian("Classe di Caratteri Sconosciuta");
    case PatternFault::BadCollation:
      return platform::Italian("Elemento di Confronto Sconosciuto");
    case PatternFault::TrailingBackslash:
      return platform::Italian("Barra Rovescia Finale");
    case PatternFault::UnknownEscape:
      return platform::Italian("Barra Rovescia Non Valida");
    case PatternFault::NothingToRepeat:
      return platform::Italian("Ripetizione Senza Nulla da Ripetere");
    case PatternFault::BadBackReference:
      return platform::Italian("Riferimento a un Gruppo Inesistente");
    case PatternFault::NulCharacter:
      return platform::Italian("Carattere Nullo");
    case PatternFault::InvalidUtf8:
      return platform::Italian("Caratteri UTF-8 Non Validi");
    case PatternFault::OutOfMemory:
      return platform::Italian("Memoria Insufficiente");
    // Named instead of covered by a default label, so a compiler that checks switches can point
    // out an enumerator added without a text.
    case PatternFault::None:
    case PatternFault::Other:
      break;
  }
  return platform::Italian("Sintassi Errata");
}

// The expression as a message shows it: a long one cut short after whole characters.
std::string ShownExpression(std::string_view expression) {
  // The cut comes before MarkupLiteral, so the limit counts characters of the expression and
  // cannot split what MarkupLiteral writes.
  bool whole = true;
  std::string shown =
      console::MarkupLiteral(FirstCharacters(expression, kLongestShownExpression, whole));
  if (!whole)
    shown += "...";
  return shown;
}

// The sayings of one file that the pattern matches, written; how many, and where the search
// stopped when the pattern reached its bounds. Nothing when a text or cookie file does not open.
std::optional<std::int64_t> SearchFile(platform::Services& host, const PhraseFileNames& names,
                                       const platform::Pattern& pattern, const SayingKind& kind,
                                       const phrases::Colours& colours,
                                       std::optional<SearchStop>& stopped) {
  phrases::PhraseSource source = PhraseSourceFor(host.files, host.heap, names);
  // A compressed file is read on even when this call returns false. For the other kinds nothing is
  // returned, which the caller tells apart from 0, a file read without a match.
  if (!phrases::OpenSourceFile(source, host.files) && names.kind != PhraseFileKind::Compressed)
    return std::nullopt;
  std::int64_t matches = 0;
  std::int64_t sayings = 0;
  phrases::PhraseBuffer phrase;
  // follows tells whether another phrase comes after the one just read, so the last phrase is
  // still matched although follows is already false.
  for (bool follows = phrases::PhraseFollows(source); follows;) {
    follows = phrases::ReadPhrase(source, phrase);
    // A phrase needs a line: notes and empty lines up to the end make none.
    if (phrase.count == 0)
      break;
    // Counted before the kind is checked, so a stop names the saying's place in the file: after
    // two sayings of another kind, the next is number 3.
    ++sayings;
    if (!OfKind(phrase, kind))
      continue;
    const platform::MatchResult found = pattern.Match(SearchText(phrase));
    // Reaching the bounds leaves it unknown whether the saying matches, so the search ends here
    // instead of passing over it; the break still leads to CloseSource.
    if (found == platform::MatchResult::LimitExceeded) {
      stopped = SearchStop{names.full, sayings};
      break;
    }
    if (found == platform::MatchResult::NoMatch)
      continue;
    // The file line waits for the first match, so a file without one writes nothing.
    if (matches == 0) {
      WriteOwnLine(host.console, "(" + names.full + ")", colours);
      WriteOwnLine(host.console, "%", colours);
    }
    phrases::ShowPhrase(host.console, host.speaker, host.clock, host.keyboard, phrase, colours,
                        false);
    WriteOwnLine(host.console, "%", colours);
    ++matches;
    // The match is counted before this check, so it still weighs in the exit status when the
    // output ends here.
    if (host.console.Output() != platform::OutputState::kWritten)
      break;
  }
  phrases::CloseSource(source);
  return matches;
}

}  // namespace

// The same text that SayingLength measures, so the pattern and the length kind judge one form of
// the saying.
std::string SearchText(const phrases::PhraseBuffer& phrase) {
  return phrases::ShownText(phrase);
}

SearchResult SearchPhraseFiles(platform::Services& host, std::span<const PhraseFileNames> files,
                               const platform::Pattern& pattern, const SayingKind& kind,
                               const phrases::Colours& colours) {
  SearchResult result;
  for (const PhraseFileNames& names : files) {
    // SearchFile fills result.stopped itself; a stop still returns the matches found before it,
    // and they are added to the total.
    const std::optional<std::int64_t> matches =
        SearchFile(host, names, pattern, kind, colours, result.stopped);
    if (!matches) {
      // Written after the sayings found before it, as the draw's message would be.
      result.error = NotFoundMessage(host.messages, names.given);
      return result;
    }
    result.matches += *matches;
    if (result.stopped || host.console.Output() != platform::OutputState::kWritten)
      break;
  }
  // Text may still be waiting to be written, so failure is judged after the flush. Only kFailed
  // counts: an output that ended in another state keeps the status its matches give.
  result.outputFailed = host.console.FlushScreen() == platform::OutputState::kFailed;
  return result;
}

RunStatus RunSearch(platform::Services& host, std::span<const PhraseFileNames> files,
                    std::string_view expression, bool ignoreCase, const SayingKind& kind,
                    const phrases::Colours& colours) {
  const platform::PatternCompilation compiled = platform::CompilePattern(expression, ignoreCase);
  if (!compiled.pattern) {
    return Failure(platform::Translate(
        host.messages, "Espressione \"^C11{1}^C12\" Non Valida: {2}%n",
        {ShownExpression(expression), host.messages.Text(FaultText(compiled.fault))}));
  }
  SearchResult result = SearchPhraseFiles(host, files, *compiled.pattern, kind, colours);
  // The number of matches decides the status only when nothing below applies: a search stopped
  // after ten matches still ends with kExitError and a message.
  if (!result.error.empty())
    return Failure(std::move(result.error));
  if (result.stopped) {
    return Failure(platform::Translate(
        host.messages,
        "Espressione \"^C11{1}^C12\" Troppo Complessa per la Frase {2} di \"{3}\": Ricerca "
        "Interrotta%n",
        {ShownExpression(expression), std::to_string(result.stopped->saying),
         console::MarkupLiteral(result.stopped->file)}));
  }
  // With an empty message EndOfRun writes nothing and just returns the status.
  if (result.outputFailed)
    return {kExitError, {}};
  return {result.matches > 0 ? kExitDone : kExitNothingFound, {}};
}

}  // namespace mottario::app
