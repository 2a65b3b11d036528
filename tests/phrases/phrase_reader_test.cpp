#include "phrases/phrase_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "phrases/phrase_index.h"
#include "phrases_test_support.h"

namespace mottario::phrases {
namespace {

using test::Phrase;
using test::PhraseRun;
using test::ReadAllPhrases;
using test::Repeat;

// Heap budgets and the read buffer each one gives.
struct Budget {
  const char* name;
  std::size_t heap;
  std::size_t bufferSize;  // what the text file reads through
};
const Budget kBudgets[] = {
    {"LargeBuffer", test::kLargeHeap, 65500},
    {"MidBuffer", 3000, 2000},
    {"OwnBuffer", 1535, 128},
};

class ReaderBudgets : public ::testing::TestWithParam<Budget> {};
INSTANTIATE_TEST_SUITE_P(Buffers, ReaderBudgets, ::testing::ValuesIn(kBudgets),
                         [](const auto& named) { return std::string(named.param.name); });

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<Phrase> phrases;
};

Phrase NumberedLines(int from, int to, const char* prefix) {
  Phrase lines;
  for (int i = from; i <= to; ++i) {
    std::string line = prefix;
    line += std::to_string(i);
    lines.push_back(line);
  }
  return lines;
}

std::string RepeatText(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

std::string LongPhrase() {
  std::string bytes = "L1\r\n";
  for (int i = 2; i <= 25; ++i)
    bytes += "^L" + std::to_string(i) + "\r\n";
  return bytes + "Next (A)\r\n";
}

std::vector<ReaderCase> ReaderCases() {
  return {
      {"NotesAndEmptiesBeforeFirstStart", ";note\r\n\r\n;other\r\nA (x)\r\n", {{"A (x)"}}},
      {"TwoStartLines", "A\r\nB\r\n", {{"A"}, {"B"}}},
      {"NotesBetweenStartAndContinuation", "A\r\n;n\r\n\r\n^b (x)\r\n", {{"A", "b (x)"}}},
      {"NoteBetweenPhrases", "A\r\n;n\r\nB\r\n", {{"A"}, {"B"}}},
      {"LeadingContinuation", "^a\r\n^b\r\nC\r\n", {{"a", "b"}, {"C"}}},
      {"CaretAlone", "A\r\n^\r\n^b\r\n", {{"A", "", "b"}}},
      {"Line80", Repeat('x', 80) + "\r\nB\r\n", {{Repeat('x', 80)}, {"B"}}},
      {"Line81", Repeat('x', 80) + "y\r\nB\r\n", {{Repeat('x', 80) + "y"}, {"B"}}},
      {"Line100",
       Repeat('x', 80) + Repeat('y', 20) + "\r\n^c\r\n",
       {{Repeat('x', 80) + Repeat('y', 20), "c"}}},
      {"Line300AcrossBuffers", Repeat('x', 300) + "\r\n^c\r\n", {{Repeat('x', 300), "c"}}},
      {"Phrase25Whole", LongPhrase(), {NumberedLines(1, 25, "L"), {"Next (A)"}}},
      {"CrOnlyLines", "A\r^b\rC\r", {{"A", "b"}, {"C"}}},
      {"LfLines", "A\n^b\nC\n", {{"A", "b"}, {"C"}}},
      {"LfLongLineWhole",
       Repeat('a', 90) + "\n" + Repeat('b', 50) + "\n",
       {{Repeat('a', 90)}, {Repeat('b', 50)}}},
      {"LfAfterCrLfIsAnEmptyLine", "A\r\n\n^b\r\n", {{"A", "b"}}},
      {"LfThenCrAreTwoLineEnds", "A\n\r^b\n\rC", {{"A", "b"}, {"C"}}},
      {"MixedLineEnds", "A\r\n^b\n^c\rD\r\n^e", {{"A", "b", "c"}, {"D", "e"}}},
      {"CrLfAcrossBufferBoundaryWithLf",
       Repeat('x', 127) + "\n^next\r",
       {{Repeat('x', 127), "next"}}},
      {"TabsToMultiplesOf8", "a\tb\r\n\t\tc\r\n", {{"a       b"}, {"                c"}}},
      // The "^" is not part of the shown line: its tab stops are counted behind it.
      {"TabInAContinuationLine", "A\r\n^\tb\r\n^ab\tc\r\n", {{"A", "        b", "ab      c"}}},
      {"TabsCountAsTheirColumns", "\t\t\t\t\t\t\t\t\t\tz\r\n", {{Repeat(' ', 80) + "z"}}},
      {"Cp437BytesShowTheirGlyphs",
       "La citt\x85 \x8A pi\x97 bella (Io)\r\n\xC9\xCD\xCD\xBB\r\n^\xBA\x8A\xBA\r\n",
       {{"La città è più bella (Io)"}, {"╔══╗", "║è║"}}},
      {"Utf8AsWritten",
       "La citt\xC3\xA0 \xC3\xA8 pi\xC3\xB9 bella (Io)\n^\xE2\x80\x9Cs\xC3\xAC\xE2\x80\x9D "
       "\xE2\x82\xAC\n",
       {{"La città è più bella (Io)", "“sì” €"}}},
      {"Utf8WithByteOrderMark",
       "\xEF\xBB\xBF"
       "^a\xC3\xA0\r\n^\xC3\xAC\r\n",
       {{"aà", "ì"}}},
      {"Utf8LineOf90CharactersWhole",
       []() {
         std::string line;
         for (int i = 0; i < 90; ++i)
           line += "\xC3\xA0";
         return line + "\nB\n";
       }(),
       {{RepeatText("à", 90)}, {"B"}}},
      {"Utf8ContinuationOf90CharactersWhole",
       []() {
         std::string line = "A\n^";
         for (int i = 0; i < 90; ++i)
           line += "\xC3\xA8";
         return line + "\n";
       }(),
       {{"A", RepeatText("è", 90)}}},
      // The kind of a line is that of its first character shown.
      {"Utf8FirstCharacterGivesTheKind",
       "\xCB\x86x\n\xCC\x82\nA\n\xC3\xA0z\n",
       {{"x"}, {"A"}, {"àz"}}},
      {"CrLfAcrossBufferBoundary",
       Repeat('x', 127) + "\r\n^next (A)\r\n",
       {{Repeat('x', 127), "next (A)"}}},
      {"CtrlZEndsTheFile", "A\r\n\x1A^b\r\nC\r\n", {{"A"}}},
      {"CtrlZInsideALine",
       "AB\x1A"
       "CD\r\n^e\r\n",
       {{"AB"}}},
      {"CtrlZInALongLine", Repeat('x', 90) + "\x1A\r\n^b\r\n", {{Repeat('x', 90)}}},
      // At the start of the second load of the small buffers: after a CR, and in a tail.
      {"CtrlZAfterCrAcrossBufferBoundary",
       Repeat('x', 127) + "\r\x1A\n^b\r\n",
       {{Repeat('x', 127)}}},
      {"CtrlZInTailAcrossBufferBoundary",
       "A\r\n" + Repeat('x', 1996) + "\x1A\r\n^b\r\n",
       {{"A"}, {Repeat('x', 1996)}}},
      {"CtrlZInLaterLoad",
       "A\r\n" + Repeat('y', 2500) + "\r\n^b\r\nC\x1A\r\n^d\r\n",
       {{"A"}, {Repeat('y', 2500), "b"}, {"C"}}},
      {"EmptyFile", "", {}},
      {"NotesOnly", ";a\r\n\r\n;b\r\n", {{}}},
      {"LineOfSpacesIsAStart", "   \r\n^b\r\n", {{"   ", "b"}}},
      {"LastLineWithoutLineEnd", "A\r\n^b (x)", {{"A", "b (x)"}}},
      {"StartAfterContinuations",
       "A\r\n^b\r\n^c\r\nD (y)\r\n^e",
       {{"A", "b", "c"}, {"D (y)", "e"}}},
  };
}

class ReaderTable : public ::testing::TestWithParam<std::tuple<ReaderCase, Budget>> {};

TEST_P(ReaderTable, ReadsThePhrases) {
  const auto& [c, budget] = GetParam();
  PhraseRun run(budget.heap);
  run.UseText(c.bytes);
  ASSERT_EQ(run.Text().file.buffer.size(), budget.bufferSize);
  EXPECT_EQ(ReadAllPhrases(run.source), c.phrases);
  EXPECT_TRUE(run.source.lines->AtEnd());
  EXPECT_TRUE(run.source.lookAhead.empty());
  EXPECT_FALSE(run.host.files.ErrorPending());
  CloseSource(run.source);
  run.source = {};
  EXPECT_EQ(run.host.heap.Used(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Phrases, ReaderTable,
                         ::testing::Combine(::testing::ValuesIn(ReaderCases()),
                                            ::testing::ValuesIn(kBudgets)),
                         [](const auto& named) {
                           return std::string(std::get<0>(named.param).name) + "_" +
                                  std::get<1>(named.param).name;
                         });

// The phrase reading steps, one line at a time through lookAhead, over the byte-by-byte
// model of the lines.
struct ModelPhrases {
  test::ModelReader reader;
  std::string lookAhead;

  bool Follows() const { return !reader.AtEnd() || !lookAhead.empty(); }
  Phrase Next() {
    Phrase lines;
    bool going = true;
    while (going && Follows()) {
      if (!lookAhead.empty()) {
        const LineMark mark = MarkOfLine(lookAhead);
        if (mark.kind == LineKind::Note || mark.kind == LineKind::Empty) {
          lookAhead.clear();
        } else if (mark.kind == LineKind::Continuation || lines.empty()) {
          if (lines.size() < static_cast<std::size_t>(kMaxPhraseLines))
            lines.push_back(lookAhead.substr(mark.markEnd));
          lookAhead.clear();
        } else {
          going = false;
        }
      }
      if (going)
        lookAhead = reader.ReadLine();
    }
    return lines;
  }
};

// The kinds of bytes a random phrase file's text is made of.
enum class RandomText {
  Cp437,     // letters, tabs, code page 437 accents and box pieces
  Utf8Bom,   // letters, tabs, UTF-8 characters of every length, bytes in no valid sequence
  Utf8Bare,  // the same without a byte-order mark: the invalid bytes only past the head
};

// Files of every kind of line in random order: start, continuation, note and empty lines,
// "^" alone, lines of spaces, lines of up to 300 characters, lines ended by CR LF, LF or a CR
// alone, CR LF followed by an LF (an empty line), phrases of more than 23 lines, tabs, text
// of the kind given, lines that begin with a character of two or more bytes, and an
// end-of-file byte.
std::string RandomPhraseFile(unsigned seed, std::size_t size, RandomText kind = RandomText::Cp437) {
  std::mt19937 random(seed);
  static const char* const kUtf8[] = {
      "à",        "è",        "ù", "È", "’", "“",        "”",    "–",
      "…",        "€",        "╔", "═", "😀", "\xE2\x82", "\xC3", "\xF0\x9F\x98",
      "\xCC\x81", "\xCC\x82", "ˆ", "；"};
  static const char* const kCp437[] = {"\x85", "\x8A", "\x97", "\x82",     "\xC4", "\xBF",
                                       "\xC9", "\xCD", "\xBB", "\xC4\xBF", "\xFF"};
  std::string bytes = kind == RandomText::Utf8Bom ? "\xEF\xBB\xBF" : "";
  const auto character = [&]() -> std::string {
    const auto pick = random() % 40;
    if (pick == 0)
      return "\t";
    if (pick <= 3) {
      if (kind == RandomText::Cp437)
        return kCp437[random() % std::size(kCp437)];
      // Cut and lone sequences (the first kinds past the tenth) only where the file stays UTF-8.
      const std::size_t valid = 13;
      const bool invalidAllowed = kind == RandomText::Utf8Bom || bytes.size() > 70000;
      return kUtf8[random() % (invalidAllowed ? std::size(kUtf8) : valid)];
    }
    return std::string(1, static_cast<char>('a' + random() % 26));
  };
  const auto text = [&](std::size_t n) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i)
      t += character();
    return t;
  };
  while (bytes.size() < size) {
    std::string line;
    switch (random() % 13) {
      case 0:
        line = ";" + text(random() % 40);
        break;
      case 1:
        line = "";
        break;
      case 2:
        line = "^";
        break;
      case 3:
        line = random() % 2 ? "   " : "\t^x";
        break;
      case 4:
        line = (random() % 2 ? "^" : "") + text(70 + random() % 230);
        break;
      case 5:
        for (int k = 0; k < 25; ++k) {
          bytes += '^';
          bytes += std::to_string(k);
          bytes += "\r\n";
        }
        break;
      case 6:
      case 7:
      case 8:
        line = "^" + text(random() % 79);
        break;
      case 9:
        line = (kind == RandomText::Cp437 ? kCp437[random() % std::size(kCp437)]
                                          : kUtf8[random() % 13]) +
               text(random() % 79);
        break;
      default:
        line = text(1 + random() % 79);
        break;
    }
    const auto ending = random() % 10;
    bytes += line + (ending == 0 ? "\r" : ending == 1 ? "\r\n\n" : ending <= 4 ? "\n" : "\r\n");
  }
  if (seed % 3 == 0)
    bytes.insert(bytes.size() - random() % 2000, 1, '\x1A');
  return bytes;
}

RandomText KindOf(unsigned seed) {
  return static_cast<RandomText>(seed % 3);
}

// ReadPhrase leaves the same phrase, the same lookAhead and the same position in the file as
// the line-by-line steps, phrase after phrase and whatever the read buffer.
TEST_P(ReaderBudgets, ReadPhraseTakesTheStepsLineByLine) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const std::string bytes = RandomPhraseFile(seed, std::size_t{40000} * seed, KindOf(seed));
    PhraseRun run(GetParam().heap);
    run.UseText(bytes);
    OpenSource(run.source);
    ModelPhrases model{test::ModelReader(bytes), {}};
    ASSERT_EQ(model.reader.encoding,
              KindOf(seed) == RandomText::Cp437 ? TextEncoding::Cp437 : TextEncoding::Utf8);
    PhraseBuffer buffer;
    int n = 0;
    while (model.Follows()) {
      ASSERT_TRUE(PhraseFollows(run.source)) << n;
      const Phrase expected = model.Next();
      const bool follows = ReadPhrase(run.source, buffer);
      ASSERT_EQ(test::Lines(buffer), expected) << n;
      ASSERT_EQ(follows, model.Follows()) << n;
      ASSERT_EQ(run.source.lookAhead, model.lookAhead) << n;
      ASSERT_EQ(run.Text().Position(), static_cast<std::int32_t>(model.reader.pos)) << n;
      if (follows) {
        ASSERT_EQ(run.source.lines->LookAheadStart(),
                  static_cast<std::int32_t>(model.reader.lineStart))
            << n;
      }
      ++n;
    }
    EXPECT_FALSE(PhraseFollows(run.source));
    EXPECT_GT(n, 100);
    EXPECT_FALSE(run.host.files.ErrorPending());
  }
}

// The text source's own phrase read and the line-by-line steps of the grammar over the same
// kind of source are one grammar: phrase after phrase they leave the same phrase, the same
// lookAhead and the same position in the file.
TEST_P(ReaderBudgets, TextPhraseReadIsTheLineByLineGrammar) {
  for (unsigned seed = 7; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const std::string bytes = RandomPhraseFile(seed, std::size_t{30000} * (seed - 6), KindOf(seed));
    PhraseRun fast(GetParam().heap);
    PhraseRun steps(GetParam().heap);
    fast.UseText(bytes);
    steps.UseText(bytes);
    OpenSource(fast.source);
    OpenSource(steps.source);
    PhraseBuffer fastPhrase;
    PhraseBuffer stepPhrase;
    int n = 0;
    while (PhraseFollows(steps.source)) {
      ASSERT_TRUE(PhraseFollows(fast.source)) << n;
      const bool fastFollows = ReadPhrase(fast.source, fastPhrase);
      const bool stepsFollow =
          ReadPhraseLineByLine(*steps.source.lines, steps.source.lookAhead, stepPhrase);
      ASSERT_EQ(test::Lines(fastPhrase), test::Lines(stepPhrase)) << n;
      ASSERT_EQ(fastFollows, stepsFollow) << n;
      ASSERT_EQ(fastFollows, PhraseFollows(fast.source)) << n;
      ASSERT_EQ(fast.source.lookAhead, steps.source.lookAhead) << n;
      ASSERT_EQ(fast.Text().Position(), steps.Text().Position()) << n;
      if (fastFollows) {
        ASSERT_EQ(fast.source.lines->LookAheadStart(), steps.source.lines->LookAheadStart()) << n;
      }
      ++n;
    }
    EXPECT_FALSE(PhraseFollows(fast.source));
    EXPECT_GT(n, 100);
  }
}

// The count's skip over phrases and the line-by-line steps of the grammar are one grammar:
// phrase after phrase they give the same number of lines, the same answer and the same start
// of the next phrase; and the index built from the skip holds the starts the steps find.
// The index file the count writes for a text file of these bytes through the scan path given,
// and its phrase count; nothing when the index was not written whole.
std::optional<std::pair<std::string, std::int32_t>> IndexBuiltWith(LineEndScan scan,
                                                                   std::size_t heap,
                                                                   const std::string& bytes) {
  PhraseRun build(heap);
  build.UseText(bytes);
  build.Text().file.scan = scan;
  const IndexBuild made = BuildPhraseIndex(build.source, build.host.files, build.indexName);
  if (!made.indexWhole)
    return std::nullopt;
  return std::pair(build.dir.Read("FRASI.USS"), made.phraseCount);
}

TEST_P(ReaderBudgets, CountSkipIsTheLineByLineGrammar) {
  for (unsigned seed = 13; seed <= 18; ++seed) {
    SCOPED_TRACE(seed);
    const std::string bytes =
        RandomPhraseFile(seed, std::size_t{30000} * (seed - 12), KindOf(seed));
    PhraseRun skip(GetParam().heap);
    PhraseRun steps(GetParam().heap);
    skip.UseText(bytes);
    steps.UseText(bytes);
    OpenSource(skip.source);
    OpenSource(steps.source);
    const auto nextStart = [](PhraseRun& run) {
      return run.source.lookAhead.empty() ? run.source.lines->Position()
                                          : run.source.lines->LookAheadStart();
    };
    std::string starts;
    PhraseBuffer skipped;
    PhraseBuffer stepPhrase;
    int n = 0;
    while (PhraseFollows(steps.source)) {
      ASSERT_TRUE(PhraseFollows(skip.source)) << n;
      ASSERT_EQ(nextStart(skip), nextStart(steps)) << n;
      const std::int32_t start = nextStart(steps);
      const bool skipFollows = SkipPhrase(skip.source, skipped);
      const bool stepsFollow =
          ReadPhraseLineByLine(*steps.source.lines, steps.source.lookAhead, stepPhrase);
      ASSERT_EQ(skipped.count, stepPhrase.count) << n;
      ASSERT_EQ(skipFollows, stepsFollow) << n;
      ASSERT_EQ(skipFollows, PhraseFollows(skip.source)) << n;
      for (int shift = 0; stepPhrase.count > 0 && shift < 32; shift += 8)
        starts += static_cast<char>((static_cast<std::uint32_t>(start) >> shift) & 0xFF);
      ++n;
    }
    EXPECT_FALSE(PhraseFollows(skip.source));
    EXPECT_GT(n, 100);

    for (const LineEndScan scan : LineEndScans()) {
      SCOPED_TRACE(static_cast<int>(scan));
      EXPECT_EQ(IndexBuiltWith(scan, GetParam().heap, bytes),
                std::pair(starts, static_cast<std::int32_t>(starts.size() / 4)));
    }
  }
}

// The index entries of a file's phrases as the model reader finds them: the start of every
// line whose first byte begins a phrase.
std::string ModelIndex(const std::string& bytes) {
  test::ModelReader model{bytes};
  std::string index;
  while (!model.AtEnd()) {
    const std::string line = model.ReadLine();
    if (line.empty() || line[0] == '^' || line[0] == ';')
      continue;
    for (int shift = 0; shift < 32; shift += 8)
      index += static_cast<char>((static_cast<std::uint32_t>(model.lineStart) >> shift) & 0xFF);
  }
  return index;
}

// A phrase file whose line end, of the bytes given, begins at offset at, followed by a line
// whose first byte is next; phrases of one and two lines before and after it, up to size
// bytes.
std::string FileWithLineEndAt(std::size_t at, std::string_view ending, char next,
                              std::size_t size) {
  std::string bytes = "a\r\n";
  const auto filler = [&bytes](std::size_t k) {
    bytes +=
        (k % 3 == 1 ? "^" : "") + std::string(20 + k * 7 % 31, static_cast<char>('b' + k % 20));
    bytes += "\r\n";
  };
  std::size_t k = 0;
  while (bytes.size() + 60 < at)
    filler(k++);
  bytes += std::string(at - bytes.size(), 'q');
  bytes += ending;
  bytes += next;
  bytes += "after\r\n";
  while (bytes.size() < size)
    filler(k++);
  return bytes;
}

// Every way of finding line ends counts the phrases of the line-by-line reader where a line
// end meets the end of a 64-byte step of the scan (which begins at the second phrase, at
// offset 3) or the end of the read buffer: a CR, an LF, a CR LF split either way, CR CR LF,
// CR LF LF, LF CR and a CR before a line of one byte, each before a start line, a
// continuation line and a note.
TEST_P(ReaderBudgets, LineEndsAtTheEdgesOfTheScanCountAsTheReaderReadsThem) {
  const std::size_t bufferSize = GetParam().bufferSize;
  std::vector<std::size_t> offsets;
  for (const std::size_t edge : {std::size_t{3 + 64}, std::size_t{3 + 128}, bufferSize}) {
    for (std::size_t at = edge - 4; at <= edge + 1; ++at)
      offsets.push_back(at);
  }
  // "\rz\n": a CR whose second byte behind is an LF.
  const char* const endings[] = {"\r", "\n", "\r\n", "\r\r\n", "\r\n\n", "\n\r", "\rz\n"};
  for (const std::size_t at : offsets) {
    for (const char* ending : endings) {
      for (const char next : {'x', '^', ';'}) {
        SCOPED_TRACE(::testing::Message() << "line end " << ::testing::PrintToString(ending)
                                          << " at " << at << " before " << next);
        const std::string bytes = FileWithLineEndAt(at, ending, next, bufferSize + 300);
        const std::string expected = ModelIndex(bytes);
        for (const LineEndScan scan : LineEndScans()) {
          SCOPED_TRACE(static_cast<int>(scan));
          const auto built = IndexBuiltWith(scan, GetParam().heap, bytes);
          ASSERT_TRUE(built);
          ASSERT_EQ(built->first, expected);
        }
      }
    }
  }
}

// The plain way is always there, first; a text source takes the fastest.
TEST(LineEndScans, PlainFirstAndNoneTwice) {
  const auto scans = LineEndScans();
  ASSERT_FALSE(scans.empty());
  EXPECT_EQ(scans.front(), LineEndScan::Plain);
  for (std::size_t i = 1; i < scans.size(); ++i)
    EXPECT_GT(scans[i], scans[i - 1]);
  PhraseRun run;
  run.UseText("a\r\n");
  EXPECT_EQ(run.Text().file.scan, scans.back());
}

// A line read by ReadLine before the call is acted on first, as the line ending a phrase is.
TEST(PhraseReader, LineReadBeforeTheCallIsActedOnFirst) {
  struct Case {
    const char* before;
    Phrase phrase;
    const char* lookAheadAfter;
  };
  const Case cases[] = {
      {";note\r\n", {"A", "a"}, "B"},
      {"^cont\r\n", {"cont"}, "A"},
      {"Start\r\n", {"Start"}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    PhraseRun run;
    run.UseText(std::string(c.before) + "A\r\n^a\r\nB\r\n");
    OpenSource(run.source);
    run.source.lines->ReadLine(run.source.lookAhead);
    PhraseBuffer buffer;
    ReadPhrase(run.source, buffer);
    EXPECT_EQ(test::Lines(buffer), c.phrase);
    EXPECT_EQ(run.source.lookAhead, c.lookAheadAfter);
  }
}

TEST(PhraseReader, EmptyFileIsAtEndAtOnceAndGivesNoLines) {
  PhraseRun run;
  run.UseText("");
  OpenSource(run.source);
  EXPECT_TRUE(run.source.lines->AtEnd());
  PhraseBuffer buffer;
  buffer.count = 5;
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(buffer.count, 0);
}

TEST(PhraseReader, ReadPhraseGoesOnWhereThePreviousStopped) {
  PhraseRun run;
  run.UseText("A\r\n^a\r\nB\r\nC\r\n");
  OpenSource(run.source);
  PhraseBuffer buffer;
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), (Phrase{"A", "a"}));
  EXPECT_EQ(run.source.lookAhead, "B");  // the next start line, already read
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), (Phrase{"B"}));
  // Opening again starts over with an empty look-ahead.
  OpenSource(run.source);
  EXPECT_TRUE(run.source.lookAhead.empty());
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), (Phrase{"A", "a"}));
}

TEST(PhraseReader, PendingErrorEndsTheReading) {
  PhraseRun run;
  run.UseText("A\r\nB\r\n^b\r\nC\r\n");
  OpenSource(run.source);
  PhraseBuffer buffer;
  ReadPhrase(run.source, buffer);
  ASSERT_EQ(test::Lines(buffer), (Phrase{"A"}));
  run.host.files.RecordError(platform::fileerror::kReadFault);
  EXPECT_TRUE(run.source.lines->AtEnd());
  // The look-ahead line is still taken; nothing more is read from the file.
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), (Phrase{"B"}));
  EXPECT_FALSE(PhraseFollows(run.source));
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(buffer.count, 0);
  // A line read while the error is pending is empty.
  run.source.lookAhead = "old";
  run.source.lines->ReadLine(run.source.lookAhead);
  EXPECT_TRUE(run.source.lookAhead.empty());
  // Once the error is fetched, the file reads on where it stood.
  EXPECT_EQ(run.host.files.FetchError(), platform::fileerror::kReadFault);
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(test::Lines(buffer), (Phrase{"b"}));
}

TEST(PhraseReader, MissingFileLeavesThePendingErrorAndReadsNothing) {
  PhraseRun run;
  run.UseTextFile(run.dir.File("NONE.TXT"));
  OpenSource(run.source);
  EXPECT_TRUE(run.host.files.ErrorPending());
  EXPECT_TRUE(run.source.lines->AtEnd());
  PhraseBuffer buffer;
  ReadPhrase(run.source, buffer);
  EXPECT_EQ(buffer.count, 0);
  CloseSource(run.source);
}

TEST(PhraseReader, StartOverClosesAndReopensAtByteZero) {
  PhraseRun run;
  run.UseText("A\r\nB\r\n");
  TextSource& text = run.Text();
  std::string line;
  text.StartOver();
  text.ReadLine(line);
  text.ReadLine(line);
  EXPECT_EQ(line, "B");
  text.StartOver();
  text.ReadLine(line);
  EXPECT_EQ(line, "A");
  text.Close();
  EXPECT_EQ(text.file.handle, platform::Files::kNoHandle);
  // Closing a file that is not open leaves no error behind.
  text.Close();
  EXPECT_FALSE(run.host.files.ErrorPending());
  EXPECT_TRUE(text.AtEnd());
}

struct CountCase {
  const char* name;
  std::string bytes;
  std::int32_t lines;
};

class CountLinesTable : public ::testing::TestWithParam<std::tuple<CountCase, Budget>> {};

TEST_P(CountLinesTable, CountsEveryLine) {
  const auto& [c, budget] = GetParam();
  PhraseRun run(budget.heap);
  run.UseText(c.bytes);
  EXPECT_EQ(CountLines(run.source), c.lines);
  EXPECT_TRUE(run.source.lines->AtEnd());
  EXPECT_TRUE(run.source.lookAhead.empty());
}

const CountCase kCountCases[] = {
    {"ThreeCrLfLines", "A\r\n^b\r\nC\r\n", 3},
    {"LastLineWithoutLineEnd", "A\r\n^b\r\nC", 3},
    {"NotesAndEmptiesCount", ";n\r\n\r\nA\r\n\r\n", 4},
    {"EmptyFile", "", 0},
    {"OnlyALineEnd", "\r\n", 1},
    {"CtrlZStopsTheCount",
     "A\r\nB\r\n\x1A"
     "C\r\nD\r\n",
     2},
    {"CrOnly", "A\rB\r\rC", 4},
    {"LfOnly", "A\nB\nC\n", 3},
    {"MixedEnds", "A\nB\r\nC\rD", 4},
    {"LfAfterCrLf", "A\r\n\nB", 3},
    {"LongLines", Repeat('x', 200) + "\r\n" + Repeat('y', 90) + "\r\nB", 3},
};

INSTANTIATE_TEST_SUITE_P(Lines, CountLinesTable,
                         ::testing::Combine(::testing::ValuesIn(kCountCases),
                                            ::testing::ValuesIn(kBudgets)),
                         [](const auto& named) {
                           return std::string(std::get<0>(named.param).name) + "_" +
                                  std::get<1>(named.param).name;
                         });

TEST(PhraseReader, CountLinesStopsAtAPendingError) {
  PhraseRun run;
  run.UseText("A\r\nB\r\n");
  run.host.files.RecordError(platform::fileerror::kReadFault);
  EXPECT_EQ(CountLines(run.source), 0);
}

struct BufferCase {
  std::size_t heap;
  std::uint16_t size;
};

TEST(TextBuffer, SizeFollowsTheLargestFreeBlock) {
  const BufferCase cases[] = {
      {test::kLargeHeap, 65500},
      {65510, 65500},
      {65509, 43672},
      {1536, 1024},
      {1535, 0},
      {100, 0},
      {0, 0},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.heap);
    PhraseRun run(c.heap);
    run.UseText(Repeat('x', 70000) + "\r\n");
    EXPECT_EQ(run.Text().LargeBufferSize(), c.size);
    EXPECT_EQ(run.host.heap.Used(), c.size);
    const std::size_t reads = c.size > 0 ? c.size : 128;
    EXPECT_EQ(run.Text().file.buffer.size(), reads);
    // Each read of the file fills the whole buffer.
    OpenSource(run.source);
    ASSERT_FALSE(run.source.lines->AtEnd());
    EXPECT_EQ(run.Text().file.bufferEnd, reads);
    CloseSource(run.source);
    // The buffer goes back to the heap with the source.
    run.source = {};
    EXPECT_EQ(run.host.heap.Used(), 0u);
  }
}

TEST(TextBuffer, CompressedFileTakesNone) {
  PhraseRun run;
  run.UseCompressedLines({"A (x)"}, 0);
  EXPECT_EQ(run.host.heap.Used(), 0u);
  // Its own buffer is taken while the file is open, and given back when it is closed.
  OpenSource(run.source);
  EXPECT_GT(run.host.heap.Used(), 0u);
  CloseSource(run.source);
  EXPECT_EQ(run.host.heap.Used(), 0u);
}

TEST(TextBuffer, StaysInUseAcrossReopens) {
  PhraseRun run;
  run.UseText("A (x)\r\nB (y)\r\n");
  const std::uint8_t* large = run.Text().file.buffer.data();
  ASSERT_EQ(run.Text().LargeBufferSize(), 65500u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadAllPhrases(run.source), (std::vector<Phrase>{{"A (x)"}, {"B (y)"}}));
    EXPECT_EQ(run.Text().file.buffer.data(), large);
  }
  CloseSource(run.source);
  run.source = {};
}

}  // namespace
}  // namespace mottario::phrases
