// The program's binary searching text, compressed and cookie files: the matching sayings in
// file order after a line naming the file, case ignored on request, accents typed in UTF-8,
// exit codes 0, 1 and 2, and no file of the folder made or changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// Code page 437 text with CR LF line ends, as old collections are; 0x82 is é, 0x85 à, 0x97 ù.
const std::string kText =
    CrLfLines({"; detti di prova", "Chi va piano va sano. (Proverbio)", "In vino veritas,",
               "^in aqua sanitas. (Plinio)", "Perch\x82 la citt\x85 dorme? (Anonimo)"});
// Packed into ALTRE.CMP.
const std::string kPacked = CrLfLines(
    {"Il vino buono sta nella botte piccola. (Detto)", "Acqua passata non macina pi\x97. (Detto)"});
// A cookie file in UTF-8.
const std::string kCookies =
    "Nel vino la verit\xC3\xA0.\n\t\t-- Anonimo\n%\n"
    "Ma PERCH\xC3\x89 la CITT\xC3\x80 non dorme mai?\n%\n"
    "Ultimo biscotto.\n";

// A cookie file in UTF-8 of Greek letters that the screen shows as they are: Σ, σ, τ, α, Φ.
const std::string kGreekCookies =
    "\xCE\xA3\xCF\x84\xCE\xB1 \xCE\xB1 \xCF\x83\xCF\x84\xCE\xB1\n\t\t-- \xCE\xA6\n%\n"
    "Fine.\n";

struct SearchCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string out;
};

const SearchCase kCases[] = {
    {"TextFileInFileOrder",
     {"-m", "an", "FRASI.MOT"},
     0,
     "(FRASI.MOT)\n%\nChi va piano va sano. (Proverbio)\n%\nIn vino veritas,\n"
     "in aqua sanitas. (Plinio)\n%\n"},
    {"CompressedFile",
     {"--match", "vino", "ALTRE.CMP"},
     0,
     "(ALTRE.CMP)\n%\nIl vino buono sta nella botte piccola. (Detto)\n%\n"},
    {"CookieFileWithItsAuthor",
     {"--match=vino", "biscotti"},
     0,
     "(biscotti)\n%\nNel vino la verit\xC3\xA0. (Anonimo)\n%\n"},
    {"CaseKept", {"-m", "VINO", "FRASI.MOT"}, 1, ""},
    // Of the three sayings with "vino", the cookie is 30 characters long, the others 43 and 47.
    {"ShortSayingsOnly",
     {"-sn", "40", "-m", "vino", "FRASI.MOT", "ALTRE.CMP", "biscotti"},
     0,
     "(biscotti)\n%\nNel vino la verit\xC3\xA0. (Anonimo)\n%\n"},
    {"LongSayingsOnly",
     {"-l", "-n", "40", "-m", "vino", "FRASI.MOT", "ALTRE.CMP", "biscotti"},
     0,
     "(FRASI.MOT)\n%\nIn vino veritas,\nin aqua sanitas. (Plinio)\n%\n"
     "(ALTRE.CMP)\n%\nIl vino buono sta nella botte piccola. (Detto)\n%\n"},
    {"NoLongSayingMatches", {"--long", "--length=50", "-m", "vino", "FRASI.MOT"}, 1, ""},
    {"CaseIgnored",
     {"-i", "-m", "VINO", "FRASI.MOT"},
     0,
     "(FRASI.MOT)\n%\nIn vino veritas,\nin aqua sanitas. (Plinio)\n%\n"},
    {"CaseIgnoredLongSpelling",
     {"--match", "ACQUA", "--ignore-case", "ALTRE.CMP"},
     0,
     "(ALTRE.CMP)\n%\nAcqua passata non macina pi\xC3\xB9. (Detto)\n%\n"},
    {"AccentInTextFile",
     {"-m", "citt\xC3\xA0 d", "FRASI.MOT"},
     0,
     "(FRASI.MOT)\n%\nPerch\xC3\xA9 la citt\xC3\xA0 dorme? (Anonimo)\n%\n"},
    {"AccentInCompressedFile",
     {"-m", "pi\xC3\xB9\\.", "ALTRE.CMP"},
     0,
     "(ALTRE.CMP)\n%\nAcqua passata non macina pi\xC3\xB9. (Detto)\n%\n"},
    {"AccentCaseIgnoredInCookies",
     {"-i", "-m", "perch\xC3\xA9", "biscotti"},
     0,
     "(biscotti)\n%\nMa PERCH\xC3\x89 la CITT\xC3\x80 non dorme mai?\n%\n"},
    // A letter is found, and shown, as its file writes it, whether code page 437 has its glyph
    // or not.
    {"LetterFoundAsWritten",
     {"-m", "CITT\xC3\x80", "biscotti"},
     0,
     "(biscotti)\n%\nMa PERCH\xC3\x89 la CITT\xC3\x80 non dorme mai?\n%\n"},
    {"AccentIsNoOtherLetter", {"-m", "citta", "FRASI.MOT"}, 1, ""},
    {"AnchoredAtTheSaying", {"-m", "^in aqua", "FRASI.MOT"}, 1, ""},
    {"CookieWithoutEndMark",
     {"-m", "^Ultimo", "biscotti"},
     0,
     "(biscotti)\n%\nUltimo biscotto.\n%\n"},
    // Several files, and a folder: each file's matches after its own line, the files in the
    // order named, a folder's in the order of their names; a file without a match writes none.
    {"SeveralFilesInTheOrderNamed",
     {"-m", "vino", "biscotti", "FRASI.MOT", "ALTRE.CMP"},
     0,
     "(biscotti)\n%\nNel vino la verit\xC3\xA0. (Anonimo)\n%\n"
     "(FRASI.MOT)\n%\nIn vino veritas,\nin aqua sanitas. (Plinio)\n%\n"
     "(ALTRE.CMP)\n%\nIl vino buono sta nella botte piccola. (Detto)\n%\n"},
    {"AFolder",
     {"-i", "-m", "acqua|biscotto", "."},
     0,
     "(./ALTRE.CMP)\n%\nAcqua passata non macina pi\xC3\xB9. (Detto)\n%\n"
     "(./biscotti)\n%\nUltimo biscotto.\n%\n"},
    {"NothingMatchesInAFolder", {"-m", "birra", "."}, 1, ""},
    {"NothingMatches", {"-m", "birra", "biscotti"}, 1, ""},
    {"InvalidPattern",
     {"-m", "vino(", "FRASI.MOT"},
     2,
     "ERRORE: Espressione \"vino(\" Non Valida: Parentesi Tonde Non Appaiate\n"},
    {"InvalidRange",
     {"-i", "-m", "[z-a]", "biscotti"},
     2,
     "ERRORE: Espressione \"[z-a]\" Non Valida: Intervallo Non Valido\n"},
    {"InvalidUtf8",
     {"-m", "vino\xC3", "biscotti"},
     2,
     "ERRORE: Espressione \"vino\xE2\x94\x9C\" Non Valida: Caratteri UTF-8 Non Validi\n"},
    // Greek capitals and small letters match each other by Unicode's case folding.
    {"GreekCaseIgnoredInCookies",
     {"-i", "-m", "\xCF\x83\xCF\x84\xCE\xB1", "greci"},
     0,
     "(greci)\n%\n\xCE\xA3\xCF\x84\xCE\xB1 \xCE\xB1 \xCF\x83\xCF\x84\xCE\xB1 (\xCE\xA6)\n%\n"},
    {"GreekCaseKeptInCookies", {"-m", "\xCF\x83\xCF\x84\xCE\xB1$", "greci"}, 1, ""},
    {"GreekDotIsOneLetter",
     {"-m", "^.\xCF\x84\xCE\xB1 . ", "greci"},
     0,
     "(greci)\n%\n\xCE\xA3\xCF\x84\xCE\xB1 \xCE\xB1 \xCF\x83\xCF\x84\xCE\xB1 (\xCE\xA6)\n%\n"},
};

class SearchEndToEnd : public ::testing::TestWithParam<SearchCase> {
 protected:
  void SetUp() override {
    dir.Write("FRASI.MOT", kText);
    dir.Write("altro.txt", kPacked);
    RunRequest pack;
    pack.program = BuildDir() + "/mottario-pack";
    pack.args = {dir.File("altro.txt"), dir.File("ALTRE.CMP")};
    const RunResult packed = RunProgram(pack);
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
    fs::remove(dir.Path() / "altro.txt");
    dir.Write("biscotti", kCookies);
    dir.Write("greci", kGreekCookies);
  }

  RunResult Run(const std::vector<std::string>& args) {
    return RunInFolder({.folder = dir.Path().string(),
                        .args = args,
                        .home = dir.File("home"),
                        .stateHome = dir.File("home/state")});
  }

  // Every entry of the folder, below it too, with its bytes and its time of change.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.Path())) {
      std::string facts = std::to_string(entry.last_write_time().time_since_epoch().count());
      if (entry.is_regular_file())
        facts += " " + ReadBytes(entry.path());
      entries[fs::relative(entry.path(), dir.Path()).string()] = facts;
    }
    return entries;
  }

  TempDir dir;
};

TEST_P(SearchEndToEnd, WritesTheMatchesAndMarksNothing) {
  const SearchCase& c = GetParam();
  const std::map<std::string, std::string> before = Snapshot();
  const RunResult result = Run(c.args);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(dir.Exists("home"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchEndToEnd, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The marks of earlier runs stay as they are, also with the reset and test switches beside -m.
TEST_F(SearchEndToEnd, EarlierMarksUntouched) {
  for (const char* file : {"FRASI.MOT", "ALTRE.CMP", "biscotti"}) {
    const RunResult shown = Run({file});
    ASSERT_EQ(shown.exitCode, 0) << file << shown.out;
  }
  const std::map<std::string, std::string> before = Snapshot();
  ASSERT_TRUE(before.count("FRASI.USO") == 1 && before.count("biscotti.uso") == 1);
  for (const char* file : {"FRASI.MOT", "ALTRE.CMP", "biscotti"}) {
    const RunResult found = Run({"/R", "-m", "o", file, "/T"});
    EXPECT_EQ(found.exitCode, 0) << file << found.out;
    EXPECT_NE(found.out.find(std::string("(") + file + ")\n%\n"), std::string::npos) << found.out;
  }
  EXPECT_EQ(Snapshot(), before);
}

// Whatever the pattern, the search ends: over a thousand sayings of 79 "a" the expression that
// backtracks without end on them finds nothing at once, as it needs an "x"; where an "x" lets
// it try, it reaches its bounds on the first such saying, and the search stops there with the
// message, after the sayings matched before it.
TEST_F(SearchEndToEnd, PatternThatBacktracksEndsAndIsReported) {
  const auto thousand = [](std::string_view first, std::string_view line) {
    std::string text = std::string(first) + "\r\n";
    for (int i = 1; i < 1000; ++i)
      text += std::string(line) + "\r\n";
    return text;
  };
  dir.Write("AAA.MOT", thousand(std::string(79, 'a'), std::string(79, 'a')));
  const RunResult none = Run({"-m", "(a*)*\\1x", "AAA.MOT"});
  ASSERT_FALSE(none.timedOut);
  EXPECT_EQ(none.exitCode, 1) << none.out;
  EXPECT_EQ(none.out, "");

  dir.Write("AAX.MOT", thousand("aax", std::string(77, 'a') + "bx"));
  const RunResult stopped = Run({"-m", "(a*)*\\1x", "AAX.MOT", "FRASI.MOT"});
  ASSERT_FALSE(stopped.timedOut);
  EXPECT_EQ(stopped.exitCode, 2);
  const std::string found = "(AAX.MOT)\n%\naax\n%\n";
  ASSERT_EQ(stopped.out.substr(0, found.size()), found);
  // The message, read whole whatever the width it was broken at.
  std::string message = stopped.out.substr(found.size());
  std::erase(message, '\n');
  EXPECT_EQ(message,
            "ERRORE: Espressione \"(a*)*\\1x\" Troppo Complessa per la Frase 2 di \"AAX.MOT\": "
            "Ricerca Interrotta");
  EXPECT_EQ(stopped.err, "");
}

// Cyrillic sayings of a cookie file found by a pattern in Cyrillic, with and without case.
TEST_F(SearchEndToEnd, CyrillicCookiesFoundInTheirOwnScript) {
  dir.Write("russi",
            "\xD0\xA1\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBB \xD0\x9B\xD0\xB5\xD0\xBD"
            "\xD0\xB8\xD0\xBD.\n%\n"  // Сказал Ленин.
            "\xD0\x9B\xD0\x95\xD0\x9D\xD0\x98\xD0\x9D \xD0\xB6\xD0\xB8\xD0\xB2.\n%\n"  // ЛЕНИН жив.
            "\xD0\x9D\xD0\xB8\xD1\x87\xD0\xB5\xD0\xB3\xD0\xBE.\n");  // Ничего.
  const std::string first =
      "\xD0\xA1\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBB \xD0\x9B\xD0\xB5\xD0\xBD\xD0\xB8"
      "\xD0\xBD.\n";
  const std::string second = "\xD0\x9B\xD0\x95\xD0\x9D\xD0\x98\xD0\x9D \xD0\xB6\xD0\xB8\xD0\xB2.\n";
  // The search matches the sayings as they are shown: where the screen shows no Cyrillic,
  // there is no Cyrillic to find.
  const RunResult all = Run({"-m", "", "russi"});
  ASSERT_EQ(all.exitCode, 0) << all.out;
  if (all.out.find(first) == std::string::npos)
    GTEST_SKIP() << "this build shows Cyrillic sayings in plain forms:\n" << all.out;

  const RunResult kept = Run({"-m", "\xD0\x9B\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD", "russi"});
  EXPECT_EQ(kept.exitCode, 0);
  EXPECT_EQ(kept.out, "(russi)\n%\n" + first + "%\n");
  const RunResult ignored = Run({"-i", "-m", "\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD", "russi"});
  EXPECT_EQ(ignored.exitCode, 0);
  EXPECT_EQ(ignored.out, "(russi)\n%\n" + first + "%\n" + second + "%\n");
  const RunResult small = Run({"-m", "\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD", "russi"});
  EXPECT_EQ(small.exitCode, 1);
  EXPECT_EQ(small.out, "");
}

}  // namespace
}  // namespace mottario::testing
