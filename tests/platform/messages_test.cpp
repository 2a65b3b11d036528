// The texts in the user's language: slots filled in, the folders of the catalogs, and the
// build's own English catalog read through gettext by the host's messages. The host's
// messages set the process's messages locale and LANGUAGE, so they run in a test program of
// their own.
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/run_binary.h"

namespace mottario::testing {
namespace {

struct FillInCase {
  const char* label;
  const char* text;
  std::vector<std::string> arguments;
  const char* filled;
};

const FillInCase kFillInCases[] = {
    {"InOrder", "File \"{1}\" di {2}", {"a", "b"}, "File \"a\" di b"},
    {"OtherOrder", "{2} before {1}", {"a", "b"}, "b before a"},
    {"Twice", "{1} e {1}", {"x"}, "x e x"},
    {"NoArgumentForTheNumber", "{1} {2}", {"a"}, "a {2}"},
    {"NotASlot", "{0} {a} {12} { 1} {1", {"z"}, "{0} {a} {12} { 1} {1"},
    // An argument is not read again for slots: a name holding "{1}" stays as it is.
    {"ArgumentHoldingASlot", "<{1}>", {"{1}{2}"}, "<{1}{2}>"},
    {"SlotAtTheEnd", "fine {1}", {"!"}, "fine !"},
    {"Empty", "", {"a"}, ""},
};

class FillInTest : public ::testing::TestWithParam<FillInCase> {};

TEST_P(FillInTest, SlotsTakeTheirArguments) {
  const FillInCase& c = GetParam();
  std::vector<std::string_view> views(c.arguments.begin(), c.arguments.end());
  std::string filled;
  switch (views.size()) {
    case 1:
      filled = platform::FillIn(c.text, {views[0]});
      break;
    case 2:
      filled = platform::FillIn(c.text, {views[0], views[1]});
      break;
    default:
      filled = platform::FillIn(c.text, {});
  }
  EXPECT_EQ(filled, c.filled);
}

INSTANTIATE_TEST_SUITE_P(Texts, FillInTest, ::testing::ValuesIn(kFillInCases),
                         [](const auto& named) { return std::string(named.param.label); });

TEST(CatalogFolders, BesideTheProgramAndUnderItsPrefix) {
  EXPECT_EQ(platform::CatalogFolders("/usr/bin/mottario"),
            (std::vector<std::string>{"/usr/bin/locale", "/usr/share/locale"}));
  EXPECT_EQ(platform::CatalogFolders("/home/u/src/build/mottario"),
            (std::vector<std::string>{"/home/u/src/build/locale", "/home/u/src/share/locale"}));
  EXPECT_EQ(platform::CatalogFolders("/mottario"), (std::vector<std::string>{"/locale"}));
  EXPECT_TRUE(platform::CatalogFolders("").empty());
  EXPECT_TRUE(platform::CatalogFolders("mottario").empty());
}

TEST(Cp437TextToUtf8, AsciiAsItIsTheRestAsGlyphs) {
  EXPECT_EQ(platform::Cp437TextToUtf8("a\r\n\t%n^C12"), "a\r\n\t%n^C12");
  EXPECT_EQ(platform::Cp437TextToUtf8("Non \x8A pi\x97"), "Non \xC3\xA8 pi\xC3\xB9");
  EXPECT_EQ(platform::Cp437TextToUtf8("\xDB\xFF"), "\xE2\x96\x88\xC2\xA0");
}

// The build's English catalog, read by the host's messages as the program reads it.
class CatalogMessagesTest : public ::testing::Test {
 protected:
  std::string Text(std::string_view italian) {
    platform::CatalogMessages messages(process, "mottario");
    return messages.Text(italian);
  }
  FakeProcess process;
};

TEST_F(CatalogMessagesTest, TheCLocaleKeepsItalianWhateverLanguageAsks) {
  process.programPath = BuildDir() + "/mottario";
  for (const char* locale : {"", "C", "POSIX", "C.UTF-8"}) {
    process.environment = {{"LANG", locale}, {"LANGUAGE", "en"}};
    EXPECT_EQ(Text("File \"{1}\" Non Trovato"), "File \"{1}\" Non Trovato") << locale;
  }
}

TEST_F(CatalogMessagesTest, EnglishFromTheBuildsCatalog) {
  process.programPath = BuildDir() + "/mottario";
  process.environment = {{"LANG", "en_US.UTF-8"}};
  platform::CatalogMessages messages(process, "mottario");
  EXPECT_EQ(messages.Text("File \"{1}\" Non Trovato"), "File \"{1}\" Not Found");
  // A key with a letter of code page 437 beyond ASCII, and one a slot ends.
  EXPECT_EQ(messages.Text("Il File \"{1}\" Non \x8A un File di Frasi"),
            "The File \"{1}\" Is Not a Phrase File");
  EXPECT_EQ(messages.Text("Non \x8A un Numero"), "Not a Number");
  // A text no catalog holds, and the empty text (the catalog's header key), stay.
  EXPECT_EQ(messages.Text("Nessun Catalogo Ha Questo Testo"), "Nessun Catalogo Ha Questo Testo");
  EXPECT_EQ(messages.Text(""), "");
}

TEST_F(CatalogMessagesTest, ItalianWhereNoFolderHoldsTheLanguage) {
  for (const char* path : {"/nowhere/bin/mottario", ""}) {
    process.programPath = path;
    process.environment = {{"LANG", "en_US.UTF-8"}};
    EXPECT_EQ(Text("File \"{1}\" Non Trovato"), "File \"{1}\" Non Trovato") << path;
  }
  process.programPath = BuildDir() + "/mottario";
  process.environment = {{"LANG", "fr_FR.UTF-8"}};
  EXPECT_EQ(Text("File \"{1}\" Non Trovato"), "File \"{1}\" Non Trovato");
}

// The first folder that holds the program's catalog wins: a folder of the language without
// it (another program's) does not.
TEST_F(CatalogMessagesTest, TheFolderThatHoldsTheCatalog) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "bin/locale/en/LC_MESSAGES");
  dir.Write("bin/locale/en/LC_MESSAGES/other.mo", "");
  std::filesystem::create_directories(dir.Path() / "share/locale/en/LC_MESSAGES");
  std::filesystem::copy_file(BuildDir() + "/locale/en/LC_MESSAGES/mottario.mo",
                             dir.Path() / "share/locale/en/LC_MESSAGES/mottario.mo");
  process.programPath = dir.File("bin/mottario");
  process.environment = {{"LANGUAGE", "en"}, {"LANG", "it_IT.UTF-8"}};
  EXPECT_EQ(Text("Non \x8A un Numero"), "Not a Number");
}

}  // namespace
}  // namespace mottario::testing
