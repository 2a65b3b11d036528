/*
 * Builds the messages for a run that cannot show what was asked, putting names the user typed
 * through console::MarkupLiteral because the messages are themselves markup. The text for nothing
 * to show comes from a table with two indexes, what was named and the length kind, and gives way
 * to the not-found text when a single file did not open. The functions only return strings;
 * callers place them in a RunStatus or a search result.
 */
#include "app/run_messages.h"

#include <array>

#include "console/markup.h"

namespace mottario::app {
namespace {

// The texts of no saying, by what was named (a file, a folder, several names) and the kind
// asked for (any, short, long), each whole so that a translation words it as its language does.
constexpr std::array<std::array<std::string_view, 3>, 3> kNoSayings{{
    {platform::Italian("Il File \"{1}\" Non Contiene Frasi"),
     platform::Italian("Il File \"{1}\" Non Contiene Frasi Brevi"),
     platform::Italian("Il File \"{1}\" Non Contiene Frasi Lunghe")},
    {platform::Italian("La Cartella \"{1}\" Non Contiene Frasi"),
     platform::Italian("La Cartella \"{1}\" Non Contiene Frasi Brevi"),
     platform::Italian("La Cartella \"{1}\" Non Contiene Frasi Lunghe")},
    {platform::Italian("Nessuno dei File Indicati Contiene Frasi"),
     platform::Italian("Nessuno dei File Indicati Contiene Frasi Brevi"),
     platform::Italian("Nessuno dei File Indicati Contiene Frasi Lunghe")},
}};

// The column of kNoSayings for a kind; the numbers must keep to the table's order of any, short,
// long.
std::size_t KindIndex(cmdline::LengthKind kind) {
  switch (kind) {
    case cmdline::LengthKind::Short:
      return 1;
    case cmdline::LengthKind::Long:
      return 2;
    case cmdline::LengthKind::Any:
      break;
  }
  return 0;
}

}  // namespace

std::string ExtensionMessage(platform::Messages& messages, std::string_view given) {
  return messages.Text(kExtensionMessage) +
         platform::Translate(messages, "File \"^C11{1}^C12\"%n", {console::MarkupLiteral(given)});
}

std::string NotFoundMessage(platform::Messages& messages, std::string_view given) {
  return platform::Translate(messages, "File \"{1}\" Non Trovato", {console::MarkupLiteral(given)});
}

std::string NoSayingsMessage(platform::Messages& messages, const RunFiles& files, bool fileOpened,
                             cmdline::LengthKind kind) {
  // Row 2, several names, holds unless a case below replaces it; its texts have no {1}, so shown
  // can stay empty.
  std::size_t named = 2;
  std::string shown;
  if (files.single) {
    // front() needs a file in the collection: GatherFiles puts exactly one there when single is
    // set.
    const std::string& given = files.collection.files.front().names.given;
    if (!fileOpened)
      return NotFoundMessage(messages, given);
    named = 0;
    shown = console::MarkupLiteral(given);
  } else if (files.folder) {
    named = 1;
    shown = console::MarkupLiteral(*files.folder);
  }
  return platform::Translate(messages, kNoSayings[named][KindIndex(kind)], {shown});
}

}  // namespace mottario::app
