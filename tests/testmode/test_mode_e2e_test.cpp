// A test-mode session of the program's binary, keys from a pipe and the screen to a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

// Lays the text over the start of a rule of 79 dashes, so "--- Frase 1 " (12 characters) is
// followed by 67 dashes. Text longer than 79 would lengthen the row instead of being cut.
std::string Over(std::string_view text) {
  std::string row(79, '-');
  row.replace(0, text.size(), text);
  return row;
}

TEST(TestModeEndToEndTest, ScriptedSessionThroughAPipe) {
  TempDir dir;
  // Five lines make three phrases: the ";" line belongs to none, and the "^" line continues the
  // second phrase. The third has no "(author)" ending, which brings up the missing-author row.
  const std::string text = CrLfLines({"; tre detti", "Prima frase. (A)", "Seconda frase,",
                                      "^su due righe. (B)", "Terza frase senza autore"});
  dir.Write("TRE.TXT", text);
  platform::PosixFiles files;
  const auto handle = files.Open(dir.File("TRE.TXT"), platform::OpenMode::Read);
  // Stamped after the write, which would otherwise set the current time. The listing shows it day
  // first and unpadded, as 5/1/2024, 9:5.
  ASSERT_TRUE(files.SetStamp(handle, platform::PackDateTime({2024, 1, 5, 9, 5, 0})));
  files.Close(handle);

  RunRequest request = FolderRequest({.folder = dir.Path().string(), .args = {"TRE.TXT"}});
  // The normal run comes first because it marks one phrase in TRE.USO; the session then reports
  // that one as used and must leave the file's contents unchanged.
  const RunResult normal = RunProgram(request);
  ASSERT_EQ(normal.exitCode, 0);
  const std::string usage = dir.Read("TRE.USO");
  ASSERT_EQ(MarkedPhrases(usage).size(), 1u);

  // A key to start, "s" after phrase 1, 3 and Enter, then Escape.
  request.args = {"TRE.TXT", "/T"};
  request.input = " s3\n\033";
  const RunResult session = RunProgram(request);
  EXPECT_EQ(session.exitCode, 0);
  EXPECT_EQ(session.err, "");
  // The 24 dashes match the length of the title row above them.
  const std::string expected =
      "\n"
      "  - MOTTARIO 3.5 - Un Detto Diverso a Ogni Avvio\n" +
      std::string(40, ' ') + "(Programma Libero per il Terminale)\n" +
      "\n"
      "\n"
      "TEST del File \"TRE.TXT\":\n" +
      std::string(24, '-') + "\n" +
      " Tipo File: Testo\n"
      "Data & Ora: 5/1/2024, 9:5\n"
      "Dimensione: " +
      std::to_string(text.size()) + " Byte (o caratteri)\n" +
      " Lunghezza: 5 Linee di Testo\n"
      " Struttura: 3 Frasi (di una o pi\xC3\xB9 linee)\n"
      "  Utilizzo: 1 Frase gi\xC3\xA0 Utilizzata\n"
      "  Codifica: Pagina di Codici 437\n"
      "Fine Linea: 5 CR LF\n"
      "\n"
      "(premi UN TASTO per visualizzare una a una tutte le frasi)\n" +
      Over("--- Frase 1 ") + "\n" + "Prima frase. (A)\n" +
      Over("------ (UN TASTO per la successiva; [P]recedente; [S]alta a; [ESC]e) ") + "\n" +
      "Numero di FRASE a cui SALTARE = 3\n" + Over("--- Frase 3 ") + "\n" +
      "Terza frase senza autore\n"
      "<MANCA IL NOME DELL'AUTORE>\n" +
      Over("-- Visualizzazione Abortita! ") + "\n";
  EXPECT_EQ(session.out, expected);
  EXPECT_EQ(dir.Read("TRE.USO"), usage) << "the marks stay as they were";
}

}  // namespace
}  // namespace mottario::testing
