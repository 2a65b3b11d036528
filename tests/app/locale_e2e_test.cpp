// The program's language chosen by the locale, end to end: each environment's messages, option
// list and test report, in the build folder and installed under a prefix. Only the C locales
// are taken to exist: the choice must not depend on which locales a machine has generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/phrase_files.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"
#include "platform_testing/unprivileged.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;

// Runs the binary in separate processes under chosen locale variables and compares what it prints
// with the Italian or English text expected. A table pairs each environment with its language. The
// parameterized fixture runs every row of it through error messages, the option list and the test
// mode, while the plain tests compare whole outputs across environments, row by row between the
// languages, and from an installed copy. Runs go through RunInFolder with a temporary folder as
// home or, for the installed copy, from the root folder. Rows are looked up one at a time, so
// their order is mostly left unchecked.
enum class Language { Italian, English };

struct LocaleCase {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters and
  // digits, as GoogleTest requires.
  const char* label;
  // Only the variables the case sets. The fixture takes the other locale variables out of the
  // run's environment, so an empty map means no locale at all.
  std::map<std::string, std::string> env;
  Language language;
};

// The cases follow gettext's order: LANGUAGE comes before LC_ALL, then LC_MESSAGES, then LANG.
// With "fr:en" the list is walked until a catalog is found, so English is expected, while French
// alone ends in Italian, the language shown when no catalog applies.
const LocaleCase kLocaleCases[] = {
    {"Lang", {{"LANG", "en_US.UTF-8"}}, Language::English},
    {"LanguageOverItalianLang", {{"LANGUAGE", "en"}, {"LANG", "it_IT.UTF-8"}}, Language::English},
    {"LcAll", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "it_IT.UTF-8"}}, Language::English},
    {"LcMessages", {{"LC_MESSAGES", "en_GB.UTF-8"}}, Language::English},
    {"LanguageListPastOneWithoutCatalog",
     {{"LANGUAGE", "fr:en"}, {"LANG", "fr_FR.UTF-8"}},
     Language::English},
    {"ItalianLang", {{"LANG", "it_IT.UTF-8"}}, Language::Italian},
    {"CUtf8Lang", {{"LANG", "C.UTF-8"}}, Language::Italian},
    {"Unset", {}, Language::Italian},
    // gettext's rule: the C locale has no language, whatever LANGUAGE asks for.
    {"LanguageUnderTheCLocale", {{"LANGUAGE", "en"}, {"LC_ALL", "C"}}, Language::Italian},
    {"LanguageWithoutCatalog", {{"LANG", "fr_FR.UTF-8"}}, Language::Italian},
};

// What a run wrote, standard output and error together, rows without the blanks after them,
// each row ended by a line break.
std::string Shown(const RunResult& r) {
  // Output comes first and errors after it, whatever order the program wrote them in, so a
  // comparison does not depend on timing.
  std::string shown = Trimmed(r.out + r.err);
  // Any number of closing line breaks becomes exactly one, which HasRow needs to match the last
  // row. A run that wrote nothing gives a single line break.
  while (!shown.empty() && shown.back() == '\n')
    shown.pop_back();
  return shown + "\n";
}

// Finds whole rows only: the line break put in front lets the first row match, and a longer row
// that merely contains the text does not. The row may itself hold line breaks, which then asks for
// consecutive rows.
bool HasRow(const std::string& shown, const std::string& row) {
  return ("\n" + shown).find("\n" + row + "\n") != std::string::npos;
}

class LocaleEndToEnd : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    // Two sayings of one line each: the counts in the test report and the range 1-2 in the
    // browser's message rest on this file.
    dir.Write("FRASI.MOT", CrLfLines({"Chi cerca trova. (Proverbio)", "Tanto va la gatta. (B)"}));
  }

  RunResult Run(std::vector<std::string> args, std::string program = {},
                std::optional<std::string> input = std::nullopt) {
    // Without this, a locale variable set on the machine running the tests could decide the
    // language. For the LcAll case, which sets LC_ALL and LANG, the list holds LANGUAGE and
    // LC_MESSAGES.
    std::vector<std::string> unset;
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      if (GetParam().env.count(variable) == 0)
        unset.emplace_back(variable);
    }
    return RunInFolder({.folder = dir.Path().string(),
                        .args = std::move(args),
                        .program = std::move(program),
                        .home = dir.File("home"),
                        .env = GetParam().env,
                        .unset = unset,
                        .input = std::move(input)});
  }

  bool English() const { return GetParam().language == Language::English; }

  TempDir dir;
};

TEST_P(LocaleEndToEnd, MissingFile) {
  const RunResult r = Run({"manca.mot"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(Shown(r), English() ? "ERROR: File \"manca.mot\" Not Found\n"
                                : "ERRORE: File \"manca.mot\" Non Trovato\n");
}

TEST_P(LocaleEndToEnd, UnknownOption) {
  const RunResult r = Run({"/X"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(
      Shown(r),
      English()
          ? "ERROR: Unknown Option \"/X\"\n"
            "Usage: mottario [options] [[N%] FILE|FOLDER ...]; the options: mottario --help\n"
          : "ERRORE: Opzione Sconosciuta \"/X\"\n"
            "Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]; le opzioni: mottario --help\n");
}

TEST_P(LocaleEndToEnd, OptionList) {
  const RunResult r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  const std::string shown = Shown(r);
  const std::vector<std::string> rows =
      English() ? std::vector<std::string>{"Usage: mottario [options] [[N%] FILE|FOLDER ...]",
                                           "Options:", "  --help              this text",
                                           "  -V, --version       the version"}
                : std::vector<std::string>{"Uso: mottario [opzioni] [[N%] FILE|CARTELLA ...]",
                                           "Opzioni:", "  --help              questo testo",
                                           "  -V, --version       la versione"};
  for (const std::string& row : rows)
    EXPECT_TRUE(HasRow(shown, row)) << row << "\n" << shown;
  // The rows above would also be found in a text that mixes both languages, so the other
  // language's heading must be absent.
  EXPECT_EQ(shown.find(English() ? "Opzioni:" : "Options:"), std::string::npos) << shown;
}

TEST_P(LocaleEndToEnd, TestModeReport) {
  // The only key sent is Escape, which ends the run after the report without a saying being asked
  // for.
  const RunResult r = Run({"/T", "FRASI.MOT"}, {}, "\033");
  EXPECT_EQ(r.exitCode, 0);
  const std::string shown = Shown(r);
  const std::vector<std::string> rows =
      English() ? std::vector<std::string>{"TEST of the File \"FRASI.MOT\":",
                                           "      Kind: Text",
                                           "    Length: 2 Lines of Text",
                                           " Structure: 2 Sayings (of one or more lines)",
                                           "     Usage: 0 Sayings Already Shown",
                                           "  Encoding: Code Page 437",
                                           "  Line End: 2 CR LF"}
                : std::vector<std::string>{"TEST del File \"FRASI.MOT\":",
                                           " Tipo File: Testo",
                                           " Lunghezza: 2 Linee di Testo",
                                           " Struttura: 2 Frasi (di una o pi\xC3\xB9 linee)",
                                           "  Utilizzo: 0 Frasi gi\xC3\xA0 Utilizzate",
                                           "  Codifica: Pagina di Codici 437",
                                           "Fine Linea: 2 CR LF"};
  for (const std::string& row : rows)
    EXPECT_TRUE(HasRow(shown, row)) << row << "\n" << shown;
  // The dashes under the title are as long as it is.
  const std::string title = rows.front();
  // Title and dashes are searched as one text, so the dashes must come directly below. The length
  // is counted in bytes, which equals the columns because both titles are plain ASCII: 29 dashes
  // in English, 26 in Italian.
  EXPECT_TRUE(HasRow(shown, title + "\n" + std::string(title.size(), '-'))) << shown;
}

TEST_P(LocaleEndToEnd, TestModeBrowser) {
  // A key for the first saying, S and a number out of range, then a word, then Escape.
  const RunResult r = Run({"/T", "FRASI.MOT"}, {}, " s9\nx\n\033\033");
  EXPECT_EQ(r.exitCode, 0);
  const std::string shown = Shown(r);
  // Fills a heading with dashes up to 79 characters: "--- Saying 1 " has 13, so 66 dashes follow.
  // A longer text would be cut, and an accented letter would count as two.
  const auto over = [](std::string text) {
    text.resize(79, '-');
    return text;
  };
  const std::vector<std::string> rows =
      English()
          ? std::vector<std::string>{"(press A KEY to show all the sayings one by one)",
                                     over("--- Saying 1 "),
                                     "Number of the SAYING to SKIP TO = 9",
                                     "Number Out of Range (1-2)",
                                     "Number of the SAYING to SKIP TO = x",
                                     "Not a Number",
                                     over("-- Display Aborted! ")}
          : std::vector<std::string>{"(premi UN TASTO per visualizzare una a una tutte le frasi)",
                                     over("--- Frase 1 "),
                                     "Numero di FRASE a cui SALTARE = 9",
                                     "Numero Fuori Intervallo (1-2)",
                                     "Numero di FRASE a cui SALTARE = x",
                                     "Non \xC3\xA8 un Numero",
                                     over("-- Visualizzazione Abortita! ")};
  for (const std::string& row : rows)
    EXPECT_TRUE(HasRow(shown, row)) << row << "\n" << shown;
}

// Every language's texts the same in each of its environments: Italian byte for byte as the C
// locale has it.
TEST(LocaleEndToEndSame, EachLanguageAlikeInEveryEnvironment) {
  // One folder serves all the cases, so a run that left behind something altering later output
  // would also break the equality below.
  TempDir dir;
  dir.Write("FRASI.MOT", CrLfLines({"Chi cerca trova. (Proverbio)"}));
  std::map<Language, std::vector<std::string>> seen;
  for (const LocaleCase& c : kLocaleCases) {
    std::vector<std::string> unset{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::erase_if(unset, [&c](const std::string& v) { return c.env.count(v) != 0; });
    std::string all;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"manca.mot"}, {"/X"}, {"--help"}, {"-h"}, {"-f", "FRASI.MOT"}}) {
      const RunResult r = RunInFolder({.folder = dir.Path().string(),
                                       .args = args,
                                       .home = dir.File("home"),
                                       .env = c.env,
                                       .unset = unset});
      // Kept raw, unlike in Shown, so that blanks and line breaks count in the comparison too.
      all += r.out + r.err;
    }
    seen[c.language].push_back(all);
  }
  // Each output is compared with the first of its language, which is enough to prove them all
  // equal.
  for (const auto& [language, outputs] : seen) {
    for (const std::string& output : outputs)
      EXPECT_EQ(output, outputs.front()) << static_cast<int>(language);
  }
  // If no catalog were ever loaded, all outputs would be alike and the loop above would pass; this
  // check catches that. It needs at least one case of each language in the table, since front() on
  // an empty list is undefined.
  EXPECT_NE(seen[Language::Italian].front(), seen[Language::English].front());
}

// The rows of a plain output, blanks after them left out.
std::vector<std::string> Rows(const std::string& out) {
  std::vector<std::string> rows;
  const std::string trimmed = Trimmed(out);
  // Empty rows in the middle are kept, so "a\n\nb" gives three rows, while a closing line break
  // adds none.
  for (std::size_t start = 0; start < trimmed.size();) {
    const std::size_t end = trimmed.find('\n', start);
    // On a last row without a line break, end is npos and the count becomes huge; substr cuts it
    // at the end of the text, and the next line then stops the loop.
    rows.push_back(trimmed.substr(start, end - start));
    start = end == std::string::npos ? trimmed.size() : end + 1;
  }
  return rows;
}

// Every row of --help and of the help screen in English: none of the Italian rows is left in
// the English text (an option's text that reached no catalog would be), but the rows that are
// the same in both languages.
TEST(LocaleEndToEndRows, NoItalianRowLeftInTheEnglishTexts) {
  TempDir dir;
  // Rows allowed to be identical in both languages, compared with their leading blanks. A new row
  // that needs no translation must be added here or the test fails.
  const std::vector<std::string> same = {"", "                      /usr/share/games/fortunes)",
                                         "                        *** MOTTARIO *** v3.5"};
  for (const char* option : {"--help", "-h"}) {
    const auto run = [&](std::map<std::string, std::string> env) {
      return Rows(RunInFolder({.folder = dir.Path().string(),
                               .args = {option},
                               .home = dir.File("home"),
                               .env = std::move(env)})
                      .out);
    };
    const std::vector<std::string> italian = run({});
    const std::vector<std::string> english = run({{"LANG", "en_US.UTF-8"}});
    // A translation must keep the number of rows.
    EXPECT_EQ(english.size(), italian.size()) << option;
    // Guards against empty outputs, which would have equal sizes and leave the loop below nothing
    // to check.
    EXPECT_GT(italian.size(), 10u) << option;
    for (const std::string& row : english) {
      // Looks for the English row anywhere in the Italian text, not just at the same position.
      const bool left = std::find(italian.begin(), italian.end(), row) != italian.end();
      const bool alike = std::find(same.begin(), same.end(), row) != same.end();
      EXPECT_TRUE(!left || alike) << option << ": " << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Environments, LocaleEndToEnd, ::testing::ValuesIn(kLocaleCases),
                         [](const auto& named) { return std::string(named.param.label); });

// Installed under a prefix, the program finds its catalogs in the prefix's share/locale, for
// the installing user and for an unprivileged one.
TEST(LocaleEndToEndInstalled, CatalogsUnderThePrefix) {
  TempDir dir;
  const std::string prefix = dir.File("prefix");
  const RunResult installed = InstallBuildUnder(MOTTARIO_CMAKE_COMMAND, prefix);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  // Checked first, so that an Italian message further down points to the lookup and not to a
  // catalog that was not installed.
  ASSERT_TRUE(fs::exists(prefix + "/share/locale/en/LC_MESSAGES/mottario.mo"));
  // Another account needs read and search permission on folders to reach the program and its
  // catalogs. The permissions of the files stay as the installation set them.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
    if (entry.is_directory())
      fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
  }
  // The temporary folder lies above the prefix and so outside that walk, but the path to the
  // program leads through it.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read |
                                  fs::perms::others_exec | fs::perms::group_read |
                                  fs::perms::group_exec);
  for (bool unprivileged : {false, true}) {
    // Starting from the root folder with an absolute program path keeps the catalogs from being
    // found relative to the working folder.
    FolderRun run{.folder = "/",
                  .args = {"manca.mot"},
                  .program = prefix + "/bin/mottario",
                  .env = {{"LANG", "en_US.UTF-8"}},
                  .unset = {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}};
    if (unprivileged) {
      const std::optional<Account> account = UnprivilegedAccount();
      // A machine that offers no such account fails the test here and does not skip it.
      ASSERT_TRUE(account.has_value());
      run.asAccount = AsAccountCommand(*account);
    }
    const RunResult r = RunInFolder(run);
    EXPECT_EQ(r.exitCode, 2) << unprivileged;
    EXPECT_EQ(Shown(r), "ERROR: File \"manca.mot\" Not Found\n") << unprivileged;
  }
}

}  // namespace
}  // namespace mottario::testing
