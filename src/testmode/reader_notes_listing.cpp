/*
 * Prints the reader's findings about a text file as labelled rows on the console, with the Italian
 * wording passed through Messages. WriteReaderNotes sets the colours once, writes the encoding and
 * line-end rows unconditionally, then offers each list of numbers to WriteNote, which stays silent
 * for an empty one. WriteNote chooses singular or plural and leaves the bracketed numbers to
 * WriteFirstNumbers.
 */
#include "testmode/reader_notes_listing.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace mottario::testmode {
namespace {

using platform::WriteNumber;

// "6 CR LF, 2 LF, 1 CR", the kinds found only; "Nessuna" for a file without line ends.
void WriteLineEnds(platform::Console& console, platform::Messages& messages,
                   const phrases::ReaderNotes& notes) {
  // The order here is the order on the screen. With counts 6, 0 and 1 the row reads "6 CR LF, 1
  // CR": any holds back the comma until something has been written.
  const struct {
    std::int32_t count;
    std::string_view name;
  } kinds[] = {{notes.crLfLines, " CR LF"}, {notes.lfLines, " LF"}, {notes.crLines, " CR"}};
  bool any = false;
  for (const auto& kind : kinds) {
    if (kind.count <= 0)
      continue;
    if (any)
      console.Write(", ");
    WriteNumber(console, kind.count);
    console.Write(kind.name);
    any = true;
  }
  if (!any)
    console.Write(messages.Text("Nessuna"));
}

// " (linee 4, 9, ...)": the numbers kept of the first ones found, a number equal to the one
// before it written once, and "..." when more were found than kept.
void WriteFirstNumbers(platform::Console& console, const phrases::NoteList& list,
                       std::string_view singular, std::string_view plural) {
  // The count may exceed the numbers stored, so this bounds every index below. It relies on
  // WriteNote having turned away counts of zero or less, as a negative one would become huge in
  // the cast.
  const std::size_t kept = std::min(static_cast<std::size_t>(list.count), list.first.size());
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < kept; ++i) {
    // Compares neighbours only, so equal numbers must stand next to each other to count as one.
    if (i == 0 || list.first[i] != list.first[i - 1])
      ++distinct;
  }
  console.Write(" (");
  // Singular only if one number stands for everything found: a count of 2 with 7 and 7 kept gives
  // " (linea 7)", but when more were found than kept the plural precedes the "...".
  console.Write(distinct == 1 && static_cast<std::size_t>(list.count) <= kept ? singular : plural);
  for (std::size_t i = 0; i < kept; ++i) {
    if (i > 0 && list.first[i] == list.first[i - 1])
      continue;
    console.Write(i == 0 ? " " : ", ");
    WriteNumber(console, list.first[i]);
  }
  if (static_cast<std::size_t>(list.count) > kept)
    console.Write(", ...");
  console.Write(')');
}

// The wording of one row, still untranslated: WriteNote looks the texts up when it writes them.
struct NoteRow {
  std::string_view label;  // 12 characters, as the report's
  std::string_view one;    // what is counted, after a count of 1
  std::string_view many;   // after any other count
  bool sayings;            // the numbers are of sayings, not of lines
};

void WriteNote(platform::Console& console, platform::Messages& messages,
               const phrases::NoteList& list, const NoteRow& row) {
  if (list.count <= 0)
    return;
  console.Write(messages.Text(row.label));
  WriteNumber(console, list.count);
  console.Write(' ');
  console.Write(messages.Text(list.count == 1 ? row.one : row.many));
  if (row.sayings)
    WriteFirstNumbers(console, list, messages.Text("frase"), messages.Text("frasi"));
  else
    WriteFirstNumbers(console, list, messages.Text("linea"), messages.Text("linee"));
  console.LineBreak();
}

}  // namespace

void WriteReaderNotes(platform::Console& console, platform::Messages& messages,
                      const phrases::ReaderNotes& notes, const phrases::Colours& colours,
                      bool compressed) {
  // Leaves before the colours are touched, so a compressed file changes nothing on the console.
  if (compressed)
    return;
  phrases::ApplyColours(console, colours, false);

  console.Write(messages.Text("  Codifica: "));
  // Any encoding other than UTF-8 is reported as code page 437, and a byte order mark is mentioned
  // for UTF-8 alone.
  if (notes.encoding == phrases::TextEncoding::Utf8) {
    console.Write("UTF-8");
    if (notes.byteOrderMark)
      console.Write(messages.Text(" con BOM"));
  } else {
    console.Write(messages.Text("Pagina di Codici 437"));
  }
  console.LineBreak();

  console.Write(messages.Text("Fine Linea: "));
  WriteLineEnds(console, messages, notes);
  console.LineBreak();

  using platform::Italian;
  WriteNote(console, messages, notes.cutLines,
            {Italian("  Tagliate: "), Italian("Linea oltre 16 KiB"), Italian("Linee oltre 16 KiB"),
             false});
  // Shares its label with the row above; the words after the count tell cut sayings from cut
  // lines, and true makes the bracketed numbers read as sayings.
  WriteNote(console, messages, notes.cutSayings,
            {Italian("  Tagliate: "), Italian("Frase oltre 1000 Linee o 64 KiB"),
             Italian("Frasi oltre 1000 Linee o 64 KiB"), true});
  WriteNote(console, messages, notes.invalidBytes,
            {Italian(" Non UTF-8: "), Italian("Linea con Byte non Validi"),
             Italian("Linee con Byte non Validi"), false});
}

}  // namespace mottario::testmode
