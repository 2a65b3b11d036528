#include "phrases/cookie_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phrases/cookie_format.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_index.h"
#include "phrases/phrase_reader.h"
#include "phrases/text_decoding.h"
#include "platform_testing/fake_host.h"

namespace mottario::phrases {
namespace {

using Phrase = std::vector<std::string>;

// The rows of a saying as an 80-column screen shows them.
Phrase Lines(const PhraseBuffer& buffer) {
  return PhraseRows(buffer, 80);
}

// A cookie file in a temporary directory as the phrase source, and its index file.
struct CookieRun {
  // The default budget is 16,777,216; a test passes a small one to make the heap too tight for the
  // source's usual buffer.
  explicit CookieRun(std::string_view bytes, std::size_t heapBudget = std::size_t{1} << 24)
      : host(heapBudget), name(dir.File("biscotti")), indexName(dir.File("biscotti.uss")) {
    dir.Write("biscotti", bytes);
    source = CookiePhraseSource(host.files, host.heap, name);
  }
  // An unchecked downcast, valid only while source comes from CookiePhraseSource. A test that
  // replaces the source must keep to that.
  CookieSource& Cookies() { return static_cast<CookieSource&>(*source.lines); }

  // Every saying from the start; each read tells as PhraseFollows does whether one follows.
  std::vector<Phrase> ReadAll() {
    std::vector<Phrase> phrases;
    // Opening puts the source back at its start, so this may follow other reads.
    OpenSource(source);
    PhraseBuffer buffer;
    while (PhraseFollows(source)) {
      const bool follows = ReadPhrase(source, buffer);
      EXPECT_EQ(follows, PhraseFollows(source)) << "after saying " << phrases.size() + 1;
      // An empty phrase means nothing could be read. Leaving here keeps a source that wrongly
      // reports more sayings from looping for ever.
      if (buffer.count == 0)
        break;
      phrases.push_back(Lines(buffer));
    }
    return phrases;
  }

  // Decodes the index as 32-bit entries with the low byte first, whatever the byte order of the
  // machine: the bytes B6 03 00 00 give 182 + 3 * 256 = 950.
  std::vector<std::int32_t> IndexEntries() {
    const std::string bytes = dir.Read("biscotti.uss");
    std::vector<std::int32_t> entries;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      std::uint32_t value = 0;
      // The cast to an unsigned byte must come first: where char is signed, a byte such as B6
      // would otherwise widen to a negative number and set all the higher bits.
      for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
      entries.push_back(static_cast<std::int32_t>(value));
    }
    return entries;
  }

  // The order of these members matters. dir comes first because name and indexName are built from
  // it, and source comes last so that it is destroyed before the host whose files and heap it was
  // given.
  testing::TempDir dir;
  testing::FakeHost host;
  std::string name;
  std::string indexName;
  PhraseSource source;
};

std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

// --- Sayings, their order and their index -------------------------------------------------

struct CookieCase {
  const char* name;
  std::string bytes;
  std::vector<Phrase> phrases;
  std::vector<std::int32_t> starts;  // the index entries
};

const CookieCase kCookieCases[] = {
    {"AuthorsAfterTabsAndBlanks",
     "Uno.\n%\nDue\n\t-- Tizio\n%\nTre e quattro.\n    -- Caio Sempronio\n%\n",
     {{"Uno."}, {"Due (Tizio)"}, {"Tre e quattro. (Caio Sempronio)"}},
     {0, 7, 23}},
    {"DashesInsideASentenceAreText",
     "Prima -- poi dopo.\n%\nIeri\noggi -- e domani.\n",
     {{"Prima -- poi dopo."}, {"Ieri", "oggi -- e domani."}},
     {0, 21}},
    {"NoFinalSeparator", "Uno.\n%\nDue.", {{"Uno."}, {"Due."}}, {0, 7}},
    {"CrLfLines", "Uno.\r\n%\r\nDue\r\n  -- Caio\r\n%\r\n", {{"Uno."}, {"Due (Caio)"}}, {0, 9}},
    // Empty and blank cookies are no sayings; an entry is where the reading of its saying starts.
    {"EmptyCookies", "%\n\n%\nUno.\n%\n   \n\t\n%\n%\nDue.\n%\n\n", {{"Uno."}, {"Due."}}, {0, 22}},
    {"OnlyEmptyCookies", "%\n\n%\n \t\n%\n", {}, {}},
    // A cookie whose bytes hold no text once decoded (a NUL, a colour sequence alone) is none
    // either: the saying before it is the last, and its entry is proven as the last.
    {"LastBeforeANulCookie", "Uno.\n%\n\x00\n", {{"Uno."}}, {0}},
    {"LastBeforeAColourOnlyCookie", "Uno.\n%\nDue.\n%\n\x1b[0m\n", {{"Uno."}, {"Due."}}, {0, 7}},
    {"Utf8",
     "Citt\xC3\xA0 \xC3\xA8 bella.\n%\nPerch\xC3\xA9?\n",
     {{"Città è bella."}, {"Perché?"}},
     {0, 19}},
    {"Cp437", "Citt\x85 \x8A bella.\n%\n", {{"Città è bella."}}, {0}},
    {"ByteOrderMark", "\xEF\xBB\xBFUno\n%\nDue\xC3\xA8\n", {{"Uno"}, {"Dueè"}}, {0, 9}},
    {"TabsExpanded", "a\tb\n%\n", {{"a       b"}}, {0}},
    // The encoding comes from the file's head, also where a saying is reached through the index.
    {"Utf8LateInTheHead", Repeat("Parole semplici.\n%\n", 50) + "Caff\xC3\xA8.\n",
     [] {
       std::vector<Phrase> phrases(50, Phrase{"Parole semplici."});
       phrases.push_back({"Caffè."});
       return phrases;
     }(),
     [] {
       std::vector<std::int32_t> starts;
       for (std::int32_t i = 0; i <= 50; ++i)
         starts.push_back(19 * i);
       return starts;
     }()},
};

class Cookies : public ::testing::TestWithParam<CookieCase> {};

TEST_P(Cookies, SayingsInOrderAndThroughTheIndex) {
  const CookieCase& c = GetParam();
  CookieRun run(c.bytes);
  EXPECT_EQ(run.ReadAll(), c.phrases);

  EXPECT_EQ(BuildIndex(run.source, run.host.files, run.indexName),
            static_cast<std::int32_t>(c.phrases.size()));
  EXPECT_EQ(run.IndexEntries(), c.starts);
  // Each entry of the index just built is proven: a run uses it without counting again.
  for (std::size_t n = c.phrases.size(); n >= 1; --n) {
    EXPECT_TRUE(GoToPhrase(run.source, run.host.files, run.indexName, static_cast<std::int32_t>(n)))
        << "saying " << n;
    PhraseBuffer buffer;
    ReadPhrase(run.source, buffer);
    EXPECT_EQ(Lines(buffer), c.phrases[n - 1]) << "saying " << n;
  }
  EXPECT_EQ(run.host.files.FetchError(), platform::fileerror::kNone);
}

INSTANTIATE_TEST_SUITE_P(Files, Cookies, ::testing::ValuesIn(kCookieCases),
                         [](const auto& p) { return std::string(p.param.name); });

// --- Long cookies ---------------------------------------------------------------------------

// The layout of a cookie from all its lines, as the source should give it.
Phrase LaidOut(const std::vector<std::string>& lines) {
  std::vector<PhraseLine> decoded;
  for (const std::string& line : lines)
    decoded.push_back({line, {}});
  PhraseBuffer buffer;
  LayOutCookie(decoded, buffer);
  return Lines(buffer);
}

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i)
    lines.push_back("riga " + std::to_string(i));
  return lines;
}

std::string WithoutTrailingBlank(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines)
    bytes += line + "\n";
  return bytes;
}

TEST(LongCookies, ThirtyLinesAreWholeWithTheirAuthor) {
  std::vector<std::string> lines = Numbered(30);
  lines.push_back("\t\t-- Autrice Lunga");
  CookieRun run(Joined(lines) + "%\nDopo.\n");
  const std::vector<Phrase> phrases = run.ReadAll();
  ASSERT_EQ(phrases.size(), 2u);
  EXPECT_EQ(phrases[0], LaidOut(lines));
  EXPECT_EQ(phrases[0].size(), 30u);
  EXPECT_EQ(phrases[0].back(), "riga 30 (Autrice Lunga)");
  EXPECT_EQ(phrases[1], Phrase{"Dopo."});
}

TEST(LongCookies, LaidOutAsFromAllItsLines) {
  // Blank lines within and at the end, a long line wrapped, an author continued on a line.
  std::vector<std::string> lines = Numbered(20);
  lines.insert(lines.begin() + 3, "");
  lines.push_back(Repeat("parola ", 30));
  lines.push_back("");
  lines.push_back("fine");
  lines.push_back("    -- Uno Che");
  lines.push_back("       Scrive");
  lines.push_back("");
  CookieRun run(Joined(lines) + "%\n");
  OpenSource(run.source);
  PhraseBuffer buffer;
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(Lines(buffer), LaidOut(lines));
  EXPECT_FALSE(run.Cookies().LastLayout().cut);
}

TEST(LongCookies, HugeCookiesAreSkippedToTheirEnd) {
  // Half a million lines, then a line of five megabytes: each shaped from its first lines (and
  // the last ones, which hold the author), the rest skipped to the next separator, and counted
  // as cut.
  const std::string many = Repeat("una riga di testo\n", 500000) + "\t-- Chi La Sa\n";
  const std::string wide = Repeat("parola ", 750000) + "\n";
  CookieRun run("Breve.\n%\n" + many + "%\n" + wide + "%\nUltimo.");
  OpenSource(run.source);
  PhraseBuffer buffer;
  ASSERT_TRUE(ReadPhrase(run.source, buffer));
  EXPECT_FALSE(run.Cookies().LastLayout().cut);
  ASSERT_TRUE(ReadPhrase(run.source, buffer));
  EXPECT_EQ(buffer.count, kMaxPhraseLines + 7);
  EXPECT_EQ(buffer.Line(buffer.count - 1), "una riga di testo");
  EXPECT_EQ(buffer.author, "(Chi La Sa)");
  EXPECT_TRUE(run.Cookies().LastLayout().cut);
  EXPECT_TRUE(buffer.cut);
  ASSERT_TRUE(ReadPhrase(run.source, buffer));
  ASSERT_EQ(buffer.count, 1);
  EXPECT_EQ(buffer.Line(0),
            WithoutTrailingBlank(Repeat("parola ", 750000).substr(0, kMaxCookieLineBytes)));
  EXPECT_TRUE(run.Cookies().LastLayout().cut);
  EXPECT_FALSE(ReadPhrase(run.source, buffer));
  EXPECT_EQ(Lines(buffer), Phrase{"Ultimo."});

  // The index finds the saying behind them.
  EXPECT_EQ(BuildIndex(run.source, run.host.files, run.indexName), 4);
  GoToPhrase(run.source, run.host.files, run.indexName, 4);
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(Lines(buffer), Phrase{"Ultimo."});
}

TEST(LongCookies, ACutLineDropsTheUtf8CharacterItBroke) {
  // The line's bound less one ASCII byte, then "è": the cut falls inside the character, which is
  // dropped whole.
  const std::string line = std::string(kMaxCookieLineBytes - 1, 'x') + "\xC3\xA8" + "yyy\n";
  CookieRun run("\xC3\xA8\n%\n" + line);
  OpenSource(run.source);
  PhraseBuffer buffer;
  ReadPhrase(run.source, buffer);
  ReadPhrase(run.source, buffer);
  ASSERT_EQ(buffer.count, 1);
  EXPECT_EQ(buffer.Line(0), std::string(kMaxCookieLineBytes - 1, 'x'));
  EXPECT_TRUE(run.Cookies().LastLayout().cut);
}

// --- Lines, ends and errors -----------------------------------------------------------------

TEST(CookieLines, ReadLineGivesTheSayingsLines) {
  CookieRun run("Uno\ndue\n%\n\n%\nTre\n");
  EXPECT_EQ(CountLines(run.source), 3);
  OpenSource(run.source);
  std::string line;
  std::vector<std::string> read;
  while (!run.source.lines->AtEnd()) {
    run.source.lines->ReadLine(line);
    read.push_back(line);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"Uno", "due", "Tre"}));
}

// rot13 turns ASCII letters alone, in their case, and twice gives the bytes back.
TEST(TurnRot13, AsciiLettersOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"Abc xyz NOP", "Nop klm ABC"},
      {"%", "%"},
      {"42 -- (a) \t", "42 -- (n) \t"},
      {"caff\xC3\xA8 \x8A", "pnss\xC3\xA8 \x8A"},
      {"", ""},
  };
  for (const auto& [plain, turned] : cases) {
    std::string bytes = plain;
    TurnRot13(bytes);
    EXPECT_EQ(bytes, turned);
    TurnRot13(bytes);
    EXPECT_EQ(bytes, plain);
  }
}

// A rot13 file reads as its plain text: lines, separators, the author line, positions alike.
TEST(CookieLines, Rot13FileReadsAsItsPlainText) {
  testing::FakeHost host;
  testing::TempDir dir;
  const std::string plain = "Uno Due\n\t\t-- Autore Ignoto\n%\nTre, caff\xC3\xA8\n%\n";
  std::string stored = plain;
  TurnRot13(stored);
  dir.Write("chiaro", plain);
  dir.Write("off", stored);
  PhraseSource clear = CookiePhraseSource(host.files, host.heap, dir.File("chiaro"));
  PhraseSource turned =
      CookiePhraseSource(host.files, host.heap, dir.File("off"), CookieCoding::Rot13);
  OpenSource(clear);
  OpenSource(turned);
  PhraseBuffer a, b;
  for (int n = 0; n < 2; ++n) {
    ReadPhrase(clear, a);
    ReadPhrase(turned, b);
    EXPECT_EQ(Lines(b), Lines(a));
    EXPECT_EQ(b.author, a.author);
  }
  EXPECT_EQ(b.count, a.count);
  EXPECT_EQ(Lines(a).front(), "Tre, caff\xC3\xA8");
}

TEST(CookieLines, PositionsAreCookieStarts) {
  // The offsets are 0 for "Uno", 4 for its separator, 6 for the second separator, 8 for "Due", 12
  // for the last separator, and 14 for the end of the file.
  CookieRun run("Uno\n%\n%\nDue\n%\n");
  CookieSource& cookies = run.Cookies();
  OpenSource(run.source);
  EXPECT_EQ(cookies.Position(), 0);
  PhraseBuffer buffer;
  EXPECT_TRUE(ReadPhrase(run.source, buffer));
  EXPECT_EQ(cookies.Position(), 8);  // behind the empty cookie, at "Due"
  EXPECT_FALSE(ReadPhrase(run.source, buffer));
  EXPECT_EQ(cookies.Position(), 14);
  cookies.MoveTo(4);  // the empty cookie: its next saying is read
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(Lines(buffer), Phrase{"Due"});
}

TEST(CookieLines, MissingFileReadsNothingAndLeavesTheError) {
  CookieRun run("");
  // Replaces the source CookieRun made over the empty file with one whose path does not exist.
  // After the failed open, reading must still give an empty phrase and not touch the missing
  // file's content.
  run.source = CookiePhraseSource(run.host.files, run.host.heap, run.dir.File("mancante"));
  OpenSource(run.source);
  EXPECT_NE(run.host.files.FetchError(), platform::fileerror::kNone);
  EXPECT_TRUE(run.source.lines->AtEnd());
  PhraseBuffer buffer;
  EXPECT_FALSE(ReadPhrase(run.source, buffer));
  EXPECT_EQ(buffer.count, 0);
}

TEST(CookieLines, PendingErrorStopsReading) {
  CookieRun run("Uno\n%\nDue\n");
  OpenSource(run.source);
  // Recorded after a good open, so "Uno" is there to be read. The pending error alone must empty
  // the phrase and make the source report its end, which lets reading loops stop.
  run.host.files.RecordError(platform::fileerror::kReadFault);
  PhraseBuffer buffer;
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(buffer.count, 0);
  EXPECT_TRUE(run.source.lines->AtEnd());
}

TEST(CookieLines, SmallHeapReadsThroughTheSourcesOwnBuffer) {
  const std::string bytes = Repeat("Una frase qualunque, ripetuta.\n%\n", 40);
  CookieRun run(bytes, 2048);
  EXPECT_EQ(run.ReadAll().size(), 40u);
  EXPECT_EQ(BuildIndex(run.source, run.host.files, run.indexName), 40);
  // Each cookie takes 33 bytes: 30 of text, its line break, and "%" with its own. The fortieth
  // starts at 39 * 33 = 1287, so the small buffer must not shift the positions.
  EXPECT_EQ(run.IndexEntries()[39], 39 * 33);
}

// --- The count by bytes against the reading of every saying -------------------------------

// The saying starts that reading every saying in order finds, as a count without the quick
// skip would index them.
std::vector<std::int32_t> StartsReadInOrder(PhraseSource& source) {
  std::vector<std::int32_t> starts;
  OpenSource(source);
  PhraseBuffer buffer;
  for (bool follows = PhraseFollows(source); follows;) {
    const std::int32_t start = source.lines->Position();
    follows = ReadPhrase(source, buffer);
    if (buffer.count == 0)
      break;
    starts.push_back(start);
  }
  return starts;
}

// The count and index that BuildPhraseIndex writes equal the sayings read one by one.
void ExpectCountAgreesWithReading(std::string_view bytes, CookieCoding coding) {
  CookieRun run(bytes);
  run.source = CookiePhraseSource(run.host.files, run.host.heap, run.name, coding);
  const std::vector<std::int32_t> read = StartsReadInOrder(run.source);
  const IndexBuild built = BuildPhraseIndex(run.source, run.host.files, run.indexName);
  EXPECT_EQ(built.phraseCount, static_cast<std::int32_t>(read.size()));
  if (!read.empty()) {
    EXPECT_EQ(run.IndexEntries(), read);
  }
  EXPECT_EQ(run.host.files.FetchError(), platform::fileerror::kNone);
}

struct CountCase {
  const char* name;
  std::string bytes;
};

const CountCase kCountCases[] = {
    {"CrLf", "Uno.\r\n%\r\nDue\r\n  -- Caio\r\n%\r\nTre\r\n"},
    {"SeparatorsWithBlanks", "Uno\n% \t\nDue\n%\r\nTre\n%x\nancora tre\n %\nsempre tre\n"},
    {"BlankOnlyCookies", "Uno\n%\n  \n\t\n%\n\r\n%\n%\nDue\n%\n \n"},
    {"NoFinalSeparator", "Uno\n%\nDue\nsenza fine"},
    {"BeginsWithSeparator", "%\nUno\n%\n%\nDue\n%\n"},
    {"OnlySeparatorsAndBlanks", "%\n \n%\n\t\n%\n"},
    {"Cp437", "Citt\x85 \x8A bella.\n%\n\xFF\n%\n\xB0\xB1\n%\nFine\n"},
    {"Utf8", "Citt\xC3\xA0.\n%\n\xC2\xA0\n%\n\xE3\x80\x80\n%\n\xE4\xBD\xA0\xE5\xA5\xBD\n%\nFine\n"},
    // Ideographs and CJK punctuation alone, broken ones, ideographic spaces, and the same bytes in
    // code page 437.
    {"Utf8Ideographs",
     "\xE4\xBD\xA0\n%\n\xE4\xBD\xA0\xE5\xA5\xBD\n%\n\xE4\xBD\n%\n\xE3\x80\x80\xE3\x80\x80\n%\n"
     "\xE9\xBF\xBF\n%\n\xE4\x41\x80\n%\n\xE3\x80\x8C\n%\n\xE3\x80\x80\n%\n\xE3\x80\n%\nFine "
     "\xC3\xA8\n"},
    {"Cp437HighBytesAlone", "Uno\n%\n\xE4\xBD\xA0\n%\n\xE9\x80\x80\n%\n\xFF\xFF\n%\nFine\n"},
    {"ByteOrderMark", "\xEF\xBB\xBF%\nUno\n%\n\xEF\xBB\xBF\n%\nDue\n"},
    // Lines that only decoding can tell from blanks: colour sequences, overstrikes, controls.
    {"MarkupAndControls",
     "Uno\n%\n\x1B[31m\x1B[0m\n%\nDue\n%\n \b \n%\n\x01\x02\n%\na\rb\n%\n\x7F\n%\nx\bx\n%\nFine\n"},
    {"ColourSequencesAlone", "Uno\n%\n\x1B[1m\n%\nDue\n%\n\x1B[0m \x1B[31m\n%\nTre\n"},
    // Colour sequences before text, cut short or of other kinds, and C1 controls of UTF-8.
    {"ColourSequencesAndText",
     "Uno \xC3\xA8\n%\n\x1B[32m\xE9\xA2\x98\n%\n\x1B[37;1m2.\n%\n\x1B[31\n%\n\x1B[?25h\n%\n"
     "\x1B]0;titolo\x07\n%\n\x1B[m\x1B[1;31m\n%\n\xC2\x9B"
     "1m\n%\n\xC2\x9D"
     "0;x\n%\n\xC2\x85"
     "a\n%\nFine\n"},
    {"Cp437ColourAndC1Bytes",
     "Uno\n%\n\x1B[32m\x82\n%\n\xC2\x9B"
     "1m\n%\n\x1B[1mok\n%\nFine\n"},
    {"BinaryIshBytes", std::string("\x80\x81\n%\n\x1B\n%\n\x0B\x0C\n%\n\xF0\x9F\n%\n\xC0\n%\nZ\n")},
    {"AuthorOnly", "-- Tizio\n%\n\t--- Caio\n%\n----\n%\n"},
    {"LongLineBlankHead", "Uno\n%\n" + Repeat(" ", kMaxCookieLineBytes + 10) + "testo\n%\n" +
                              Repeat(" ", kMaxCookieLineBytes) + "\n%\n" +
                              Repeat("x", kMaxCookieLineBytes + 3) + "\n%\nFine\n"},
    {"LongCookie", "Uno\n%\n" + Repeat("riga lunga di testo\n", 4000) + "  -- Tizio\n%\nDue\n"},
    {"ManySmallCookies", Repeat("Biscotto.\n%\n\n%\n", 1500) + "Ultimo"},
};

class CookieCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(CookieCount, AgreesWithReadingEverySaying) {
  for (const CookieCoding coding : {CookieCoding::Plain, CookieCoding::Rot13}) {
    SCOPED_TRACE(coding == CookieCoding::Plain ? "plain" : "rot13");
    ExpectCountAgreesWithReading(GetParam().bytes, coding);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CookieCount, ::testing::ValuesIn(kCountCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The quick skip does the count's work: after the first saying, a file of plain cookies is
// skipped whole, up to the room given, each start where reading finds it.
TEST(CookieCount, SkipsPlainCookiesWithoutReadingThem) {
  CookieRun run("Uno\n%\nDue\n%\n \n%\nTre\n%\nQuattro\n%\n\x1B[1m\n%\nCinque\n");
  const std::vector<std::int32_t> read = StartsReadInOrder(run.source);
  ASSERT_EQ(read.size(), 5U);
  OpenSource(run.source);
  PhraseBuffer buffer;
  ASSERT_TRUE(ReadPhrase(run.source, buffer));
  std::vector<std::int32_t> starts(2);
  ASSERT_EQ(run.Cookies().SkipWholePhrases(starts), 2U);
  EXPECT_EQ(starts, std::vector<std::int32_t>(read.begin() + 1, read.begin() + 3));
  // Skipped up to the cookie of a colour sequence alone, which is left to the reader: it finds
  // no saying there and reads on to the next.
  std::vector<std::int32_t> more(8);
  ASSERT_EQ(run.Cookies().SkipWholePhrases(more), 1U);
  EXPECT_EQ(more.front(), read[3]);
  EXPECT_EQ(run.Cookies().SkipWholePhrases(more), 0U);
  EXPECT_EQ(run.Cookies().Position(), read[3] + 10);  // behind "Quattro" and its separator
  EXPECT_FALSE(ReadPhrase(run.source, buffer));
  EXPECT_EQ(Lines(buffer), Phrase{"Cinque"});
}

// Debian's cookie files where they are installed (every package's, whichever are there).
TEST(CookieCount, AgreesOnEveryInstalledCookieFile) {
  const std::filesystem::path root = "/usr/share/games/fortunes";
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec))
    GTEST_SKIP() << "no fortune cookie files under " << root;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || ext == ".dat" || ext == ".u8")
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    SCOPED_TRACE(entry.path().string());
    ExpectCountAgreesWithReading(bytes, CookieCoding::Plain);
  }
}

}  // namespace
}  // namespace mottario::phrases
