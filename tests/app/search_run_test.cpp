#include "app/search_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_names.h"
#include "app/phrase_files.h"
#include "app/run_sequence.h"
#include "platform_testing/fake_host.h"
#include "platform_testing/forwarding_files.h"

namespace mottario::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

phrases::PhraseBuffer Phrase(std::initializer_list<std::string_view> lines) {
  phrases::PhraseBuffer phrase;
  for (std::string_view line : lines)
    phrase.AddLine().text = line;
  phrases::SplitTextAuthor(phrase);
  return phrase;
}

// The views point at string literals, so they stay valid until the tests run, long after the table
// is built.
struct TextCase {
  const char* name;
  phrases::PhraseBuffer phrase;
  std::string_view text;
};

// The saying as the reader sees it: its lines one below the other, its author behind them.
const TextCase kTextCases[] = {
    {"OneLine", Phrase({"Chi cerca trova. (Proverbio)"}), "Chi cerca trova. (Proverbio)"},
    {"LinesJoinedByLineBreaks", Phrase({"Tanto va la gatta al lardo", "che ci lascia (Anonimo)"}),
     "Tanto va la gatta al lardo\nche ci lascia (Anonimo)"},
    {"Utf8AsItIs", Phrase({"Città è bella ☺ Ленин"}), "Città è bella ☺ Ленин"},
    {"EmptyLinesKept", Phrase({"", "due", ""}), "\ndue\n"},
    {"NoLines", Phrase({}), ""},
};

class SearchTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SearchTextTest, IsTheSayingAsShown) {
  EXPECT_EQ(app::SearchText(GetParam().phrase), GetParam().text);
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(Cases, SearchTextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Four sayings of a text file, one of them without author; CR LF line ends.
const std::string kText =
    CrLfLines({"; prova", "Chi va piano va sano. (Proverbio)", "In vino veritas,",
               "^in acqua sanitas. (Plinio)", "Perch\x82 la citt\x85 dorme?",
               "Il vino fa buon sangue. (Nonno)"});

// Three sayings, the last one ended by the end of the file instead of a "%" line. The "--
// Proverbio" line is an author, which the screen shows in parentheses after the text.
const std::string kCookies =
    "Meglio un uovo oggi\nche una gallina domani.\n\t\t-- Proverbio\n%\n"
    "Nessun vino qui.\n%\nE neanche qui.\n";

// A console back end whose output failed, or whose reader quit, after the first write.
class EndingBackend : public platform::ConsoleBackend {
 public:
  explicit EndingBackend(platform::OutputState state) : state_(state) {}
  void CellWritten(int, int, platform::Cell) override { written_ = true; }
  // Reports success until a cell has been written, so a search always gets as far as its first
  // output before it learns that the output has ended.
  platform::OutputState Output() const override {
    return written_ ? state_ : platform::OutputState::kWritten;
  }

 private:
  platform::OutputState state_;
  bool written_ = false;
};

// The file services with a record of every name opened, and of every change asked for.
class WatchedFiles : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  // Any mode but Read counts as a change, even if nothing is written afterwards. The name is
  // recorded before the call is passed on, so an attempt that fails is on record too.
  Handle Open(std::string_view name, platform::OpenMode mode) override {
    (mode == platform::OpenMode::Read ? read : changed).emplace_back(name);
    return ForwardingFiles::Open(name, mode);
  }
  Handle Create(std::string_view name) override {
    changed.emplace_back(name);
    return ForwardingFiles::Create(name);
  }
  Handle CreateReplacement(std::string_view name) override {
    changed.emplace_back(name);
    return ForwardingFiles::CreateReplacement(name);
  }
  bool Delete(std::string_view name) override {
    changed.emplace_back(name);
    return ForwardingFiles::Delete(name);
  }
  bool CreateDirectories(std::string_view name) override {
    changed.emplace_back(name);
    return ForwardingFiles::CreateDirectories(name);
  }
  // Names in the order of the calls, repeated when a file is opened again.
  std::vector<std::string> read;
  std::vector<std::string> changed;
};

class SearchRunTest : public ::testing::Test {
 protected:
  // A name that can't be derived fails the test but doesn't stop it: the search then goes on with
  // empty names.
  app::PhraseFileNames Names(std::string_view file) {
    std::optional<app::PhraseFileNames> names =
        app::DerivePhraseFileNames(host.files, file, dir.File(file));
    EXPECT_TRUE(names.has_value()) << file;
    return names.value_or(app::PhraseFileNames{});
  }

  // The search as -m runs it; its exit code (1000 more after an error message).
  int Search(const std::vector<std::string>& files, std::string_view expression,
             bool ignoreCase = false, const phrases::Colours& colours = {},
             const app::SayingKind& kind = {}) {
    std::vector<app::PhraseFileNames> names;
    for (const std::string& file : files)
      names.push_back(Names(file));
    // A run that ends with a message: the message written as the run's end writes it.
    const app::RunStatus status =
        app::RunSearch(host.services, names, expression, ignoreCase, kind, colours);
    const int code = app::EndOfRun(host.console, host.messages, status);
    return status.error.empty() ? code : 1000 + code;
  }

  // Each entry is its name with its time of change, so a file rewritten with the same bytes shows
  // up as well as one made or deleted. Folders below are not entered.
  std::set<std::string> Entries() const {
    std::set<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path()))
      entries.insert(entry.path().filename().string() + " " +
                     std::to_string(entry.last_write_time().time_since_epoch().count()));
    return entries;
  }

  // The line naming a file carries the full path, because that is what Names passes as the last
  // argument.
  std::string Full(std::string_view file) const { return "(" + dir.File(file) + ")"; }

  TempDir dir;
  // One host serves a whole test: what a search writes stays on the screen for the checks after
  // the next one.
  FakeHost host{1u << 24, 60};
};

// The "; prova" line is no saying, and the line typed with "^" continues the one before it and is
// shown without that mark. "vino" thus finds the second and fourth sayings, each followed by a
// "%".
TEST_F(SearchRunTest, MatchingSayingsInFileOrderAfterTheFileLine) {
  dir.Write("FRASI.MOT", kText);
  EXPECT_EQ(Search({"FRASI.MOT"}, "vino"), 0);
  EXPECT_EQ(ScreenRows(host.console),
            (std::vector<std::string>{Full("FRASI.MOT"), "%", "In vino veritas,",
                                      "in acqua sanitas. (Plinio)", "%",
                                      "Il vino fa buon sangue. (Nonno)", "%"}));
}

// The files in the order given; a file without a match writes nothing, not even its name.
TEST_F(SearchRunTest, EachKindOfFileNamedBeforeItsFirstMatch) {
  dir.Write("FRASI.MOT", kText);
  dir.Write("ALTRE.CMP",
            CompressedPhraseFile({"Una gallina vecchia (Detto)", "fa buon brodo.", "Niente"}));
  dir.Write("biscotti", kCookies);
  dir.Write("VUOTO.MOT", CrLfLines({"Nulla da trovare. (Io)"}));
  // "sanitas" stands only in the second line of its saying, yet both lines are written: a match
  // anywhere brings out the whole saying.
  EXPECT_EQ(Search({"biscotti", "VUOTO.MOT", "ALTRE.CMP", "FRASI.MOT"}, "gallina|sanitas"), 0);
  EXPECT_EQ(ScreenRows(host.console),
            (std::vector<std::string>{Full("biscotti"), "%", "Meglio un uovo oggi",
                                      "che una gallina domani. (Proverbio)", "%", Full("ALTRE.CMP"),
                                      "%", "Una gallina vecchia (Detto)", "%", Full("FRASI.MOT"),
                                      "%", "In vino veritas,", "in acqua sanitas. (Plinio)", "%"}));
}

// The lines of a saying are matched as one text. "^" doesn't match before "in acqua" nor "$" after
// "veritas,", since both places are inner line breaks, while a line break in the expression itself
// does match there.
TEST_F(SearchRunTest, AnchorsAreTheSayingsStartAndEnd) {
  dir.Write("FRASI.MOT", kText);
  EXPECT_EQ(Search({"FRASI.MOT"}, "^in acqua"), 1);
  EXPECT_EQ(Search({"FRASI.MOT"}, "^In vino"), 0);
  EXPECT_EQ(Search({"FRASI.MOT"}, "veritas,$"), 1);
  EXPECT_EQ(Search({"FRASI.MOT"}, "veritas,\nin"), 0);
}

// The file holds code page 437 bytes and the expression is UTF-8, so they can meet only in one
// common form; the screen still shows the file's own bytes. The first search must leave the screen
// empty, or its rows would mix with those of the second.
TEST_F(SearchRunTest, CaseIgnoredAlsoForAccentedLetters) {
  dir.Write("FRASI.MOT", kText);
  EXPECT_EQ(Search({"FRASI.MOT"}, "PERCH\xC3\x89"), 1);
  EXPECT_TRUE(ScreenRows(host.console).empty());
  EXPECT_EQ(Search({"FRASI.MOT"}, "PERCH\xC3\x89 LA CITT\xC3\x80", true), 0);
  EXPECT_EQ(
      ScreenRows(host.console),
      (std::vector<std::string>{Full("FRASI.MOT"), "%", "Perch\x82 la citt\x85 dorme?", "%"}));
}

// The saying in its colours, the file line and the separators in the author colour, all on the
// background; the attribute afterwards as before.
TEST_F(SearchRunTest, WrittenInTheProgramsColours) {
  dir.Write("FRASI.MOT", kText);
  const phrases::Colours colours{14, 3, 1};
  EXPECT_EQ(Search({"FRASI.MOT"}, "Plinio", false, colours), 0);
  const auto colourAt = [&](int column, int row) {
    const std::uint16_t attr = host.console.At(column, row).attr;
    EXPECT_EQ(attr >> 4, 1) << column << "," << row;
    return attr & 0x0F;
  };
  EXPECT_EQ(colourAt(1, 1), 3);   // "("
  EXPECT_EQ(colourAt(80, 1), 3);  // the row's end, cleared in the background
  EXPECT_EQ(colourAt(1, 2), 3);   // "%"
  EXPECT_EQ(colourAt(1, 3), 14);  // "In vino"
  EXPECT_EQ(colourAt(1, 4), 14);  // "in acqua"
  const std::string last = RowText(host.console, 4);
  EXPECT_EQ(colourAt(static_cast<int>(last.find("(Plinio)")) + 1, 4), 3);
  EXPECT_EQ(colourAt(1, 5), 3);
  EXPECT_EQ(host.console.Attribute(), platform::kStartAttribute);
  EXPECT_EQ(host.console.Column(), 1);
  EXPECT_EQ(host.console.Row(), 6);
}

// With -s or -l only the sayings of that kind are searched: a file whose matches are all of the
// other kind writes nothing, not even its name. The lengths: the cookie 56 characters, the
// text file's matches 44 and 32.
struct KindCase {
  const char* name;
  cmdline::LengthKind kind;
  std::int32_t limit;
  int exitCode;
  std::vector<std::string> rows;
};

class SearchKindTest : public SearchRunTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SearchKindTest, OnlySayingsOfTheKindAreMatched) {
  dir.Write("FRASI.MOT", kText);
  dir.Write("biscotti", kCookies);
  const KindCase& c = GetParam();
  EXPECT_EQ(Search({"biscotti", "FRASI.MOT"}, "vino [fv]|uovo", false, {}, {c.kind, c.limit}),
            c.exitCode);
  std::vector<std::string> expected;
  for (const std::string& row : c.rows)
    expected.push_back(row.front() == '(' ? Full(row.substr(1, row.size() - 2)) : row);
  EXPECT_EQ(ScreenRows(host.console), expected);
}

const std::string kInVino[] = {"In vino veritas,", "in acqua sanitas. (Plinio)", "%"};
const std::string kIlVino[] = {"Il vino fa buon sangue. (Nonno)", "%"};
const std::string kUovo[] = {"Meglio un uovo oggi", "che una gallina domani. (Proverbio)", "%"};

std::vector<std::string> Rows(std::initializer_list<std::span<const std::string>> parts) {
  std::vector<std::string> rows;
  for (std::span<const std::string> part : parts)
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

const std::string kCookieFile[] = {"(biscotti)", "%"};
const std::string kTextFile[] = {"(FRASI.MOT)", "%"};

const KindCase kKindCases[] = {
    {"Any", cmdline::LengthKind::Any, 40, 0,
     Rows({kCookieFile, kUovo, kTextFile, kInVino, kIlVino})},
    {"ShortOf40", cmdline::LengthKind::Short, 40, 0, Rows({kTextFile, kIlVino})},
    {"LongOf40", cmdline::LengthKind::Long, 40, 0, Rows({kCookieFile, kUovo, kTextFile, kInVino})},
    {"ShortOf50", cmdline::LengthKind::Short, 50, 0, Rows({kTextFile, kInVino, kIlVino})},
    {"LongOf50", cmdline::LengthKind::Long, 50, 0, Rows({kCookieFile, kUovo})},
    {"LongOf60NoneMatch", cmdline::LengthKind::Long, 60, 1, {}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SearchKindTest, ::testing::ValuesIn(kKindCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A saying without author rings no tone and takes no key: the keys typed ahead stay.
TEST_F(SearchRunTest, SayingWithoutAuthorNeitherSoundsNorWaits) {
  dir.Write("FRASI.MOT", kText);
  host.keys.Add("xyz", true);
  // The result 0 matters here: it shows that a saying was written, without which the silence and
  // the untouched keys would prove nothing.
  EXPECT_EQ(Search({"FRASI.MOT"}, "dorme"), 0);
  EXPECT_TRUE(host.speaker.events.empty());
  EXPECT_EQ(host.keys.Remaining(), 3u);
}

// Only the phrase files are read, and nothing is made or changed, with or without a match.
TEST_F(SearchRunTest, MarksNothing) {
  dir.Write("FRASI.MOT", kText);
  dir.Write("ALTRE.CMP", CompressedPhraseFile({"Una gallina vecchia (Detto)"}));
  dir.Write("biscotti", kCookies);
  const std::vector<app::PhraseFileNames> names{Names("FRASI.MOT"), Names("ALTRE.CMP"),
                                                Names("biscotti")};
  const std::set<std::string> before = Entries();
  WatchedFiles files(host.files);
  platform::Services services{host.console, host.keyboard, host.speaker, host.clock,   files,
                              host.heap,    host.process,  host.random,  host.messages};
  EXPECT_EQ(app::RunSearch(services, names, "a", false, {}, {}).exitCode, 0);
  EXPECT_EQ(app::RunSearch(services, names, "zzz", false, {}, {}).exitCode, 1);
  const std::set<std::string> read(files.read.begin(), files.read.end());
  EXPECT_EQ(read, (std::set<std::string>{dir.File("FRASI.MOT"), dir.File("ALTRE.CMP"),
                                         dir.File("biscotti")}));
  EXPECT_TRUE(files.changed.empty());
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(host.heap.Used(), 0u);
}

TEST_F(SearchRunTest, MissingFiles) {
  dir.Write("FRASI.MOT", kText);
  // A compressed file that cannot be read has no sayings.
  EXPECT_EQ(Search({"ASSENTE.CMP"}, "."), 1);
  EXPECT_TRUE(ScreenRows(host.console).empty());
  // A text file that cannot be read is said so, after the matches of the files before it.
  EXPECT_EQ(Search({"FRASI.MOT", "ASSENTE.MOT"}, "Plinio"), 1002);
  // The one match fills rows 0 to 4: file line, "%", two lines and "%". The message follows as row
  // 5 and gives the name as typed, not the full path.
  const std::vector<std::string> rows = ScreenRows(host.console);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], Full("FRASI.MOT"));
  EXPECT_EQ(rows[5], "ERRORE: File \"ASSENTE.MOT\" Non Trovato");
}

// The message need only be the beginning of the row. In LongCut, 44 characters are typed and the
// first 40 are shown, followed by three dots.
struct RefusalCase {
  const char* name;
  std::string_view expression;
  std::string_view message;
};

// The expression as typed (its markup characters literal, a long one cut) and what is wrong.
const RefusalCase kRefusals[] = {
    {"UnclosedParenthesis", "(vino",
     "ERRORE: Espressione \"(vino\" Non Valida: Parentesi Tonde "
     "Non Appaiate"},
    {"UnclosedBracket", "[a-",
     "ERRORE: Espressione \"[a-\" Non Valida: Parentesi Quadra Non "
     "Chiusa"},
    {"NothingToRepeat", "+",
     "ERRORE: Espressione \"+\" Non Valida: Ripetizione Senza Nulla da "
     "Ripetere"},
    {"MarkupShownAsIs", "^C14%n(",
     "ERRORE: Espressione \"^C14%n(\" Non Valida: Parentesi Tonde "
     "Non Appaiate"},
    {"AccentsShown", "citt\xC3\xA0(",
     "ERRORE: Espressione \"citt\x85(\" Non Valida: Parentesi "
     "Tonde Non Appaiate"},
    {"UnknownEscape", "vin\\y",
     "ERRORE: Espressione \"vin\\y\" Non Valida: Barra Rovescia Non Valida"},
    {"BadCollation", "[[.a.]]",
     "ERRORE: Espressione \"[[.a.]]\" Non Valida: Elemento di Confronto Sconosciuto"},
    {"BadBackReference", "(a)\\2",
     "ERRORE: Espressione \"(a)\\2\" Non Valida: Riferimento a un Gruppo Inesistente"},
    {"InvalidUtf8", "vino\xFF", "ERRORE: Espressione \"vino"},
    {"LongCut", "(0123456789012345678901234567890123456789ABC",
     "ERRORE: Espressione \"(012345678901234567890123456789012345678...\" Non Valida:"},
};

// Adds the parameter through WithParamInterface, since TestWithParam would bring in a second Test
// base beside the one of SearchRunTest.
class SearchRefusalTest : public SearchRunTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SearchRefusalTest, EndsWithTheMessageAndCode2) {
  dir.Write("FRASI.MOT", kText);
  // The phrase file is there and readable, so the refusal can come only from the expression.
  EXPECT_EQ(Search({"FRASI.MOT"}, GetParam().expression), 1002);
  const std::vector<std::string> rows = ScreenRows(host.console);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].substr(0, GetParam().message.size()), GetParam().message);
  EXPECT_EQ(host.console.Column(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

// An expression whose matching reaches its bounds on a saying stops the search there: what was
// found before it stays written, the message names the saying, and no further saying or file
// is read.
TEST_F(SearchRunTest, PatternPastItsBoundsStopsAfterWhatItFound) {
  dir.Write("FRASI.MOT", CrLfLines({"aax primo (Uno)", "Niente qui. (Due)",
                                    std::string(70, 'a') + "bx (Tre)", "aax quarto (Quattro)"}));
  dir.Write("ALTRE.MOT", CrLfLines({"aax altro (Cinque)"}));
  const std::vector<app::PhraseFileNames> names{Names("FRASI.MOT"), Names("ALTRE.MOT")};
  WatchedFiles files(host.files);
  platform::Services services{host.console, host.keyboard, host.speaker, host.clock,   files,
                              host.heap,    host.process,  host.random,  host.messages};
  const app::RunStatus status = app::RunSearch(services, names, "(a*)*\\1x", false, {}, {});
  EXPECT_EQ(status.exitCode, 2);
  app::EndOfRun(host.console, host.messages, status);
  const std::vector<std::string> rows = ScreenRows(host.console);
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
            (std::vector<std::string>{Full("FRASI.MOT"), "%", "aax primo (Uno)", "%"}));
  std::string message;
  for (std::size_t i = 4; i < rows.size(); ++i)
    message += rows[i];
  EXPECT_EQ(message, "ERRORE: Espressione \"(a*)*\\1x\" Troppo Complessa per la Frase 3 di \"" +
                         dir.File("FRASI.MOT") + "\": Ricerca Interrotta");
  EXPECT_EQ(files.read, (std::vector<std::string>{dir.File("FRASI.MOT")}));
  EXPECT_EQ(host.heap.Used(), 0u);
}

// Output that fails is an error (code 2); a reader that quit ends the reading, with what it had.
TEST_F(SearchRunTest, OutputThatEnds) {
  dir.Write("FRASI.MOT", kText);
  dir.Write("ALTRE.MOT", kText);
  const std::vector<app::PhraseFileNames> names{Names("FRASI.MOT"), Names("ALTRE.MOT")};
  const platform::PatternCompilation compiled = platform::CompilePattern("o", false);
  ASSERT_TRUE(compiled.pattern.has_value());
  for (const platform::OutputState state :
       {platform::OutputState::kFailed, platform::OutputState::kReaderQuit}) {
    EndingBackend backend(state);
    platform::Console console(25, &backend);
    platform::Services services{console,   host.keyboard, host.speaker, host.clock,   host.files,
                                host.heap, host.process,  host.random,  host.messages};
    const app::SearchResult result =
        app::SearchPhraseFiles(services, names, *compiled.pattern, {}, {});
    EXPECT_EQ(result.matches, 1);
    EXPECT_EQ(result.outputFailed, state == platform::OutputState::kFailed);
    EXPECT_EQ(host.heap.Used(), 0u);
  }
  EXPECT_EQ(app::RunSearch(host.services, names, "o", false, {}, {}).exitCode, 0);
}

}  // namespace
}  // namespace mottario::testing
