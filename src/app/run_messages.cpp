#include "app/run_messages.h"

#include "console/markup.h"

namespace mottario::app {

std::string NotFoundMessage(std::string_view given) {
  return "File \"" + console::MarkupLiteral(given) + "\" Non Trovato";
}

std::string ExtensionMessage(std::string_view given) {
  return std::string(kExtensionMessage) + "File \"^C11" + console::MarkupLiteral(given) +
         "^C12\"%n";
}

std::string NoSayingsMessage(const RunFiles& files, bool fileOpened, cmdline::LengthKind kind) {
  std::string message;
  if (files.single) {
    const std::string& given = files.collection.files.front().names.given;
    if (!fileOpened)
      return NotFoundMessage(given);
    message = "Il File \"" + console::MarkupLiteral(given) + "\" Non Contiene Frasi";
  } else if (files.folder) {
    message = "La Cartella \"" + console::MarkupLiteral(*files.folder) + "\" Non Contiene Frasi";
  } else {
    message = "Nessuno dei File Indicati Contiene Frasi";
  }
  if (kind == cmdline::LengthKind::Short)
    message += " Brevi";
  else if (kind == cmdline::LengthKind::Long)
    message += " Lunghe";
  return message;
}

}  // namespace mottario::app
