#include "pack_lib.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "compressed/bit_file.h"
#include "compressed/char_coder.h"
#include "phrases/phrase_display.h"
#include "phrases/phrase_reader.h"
#include "platform/bounded_string.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/messages.h"
#include "platform/posix_files.h"
#include "platform/unicode.h"
#include "platform/version.h"

namespace mottario::pack {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfText = '\x1A';
constexpr std::size_t kHeapBudget = 1u << 20;
// The width a cookie is laid out at, as on a screen of 80 columns.
constexpr int kTextColumns = 80;
// The most characters a line of a compressed file holds.
constexpr std::size_t kCodedLineLength = String255::kCapacity;
// The coder wants a name to open or create; MemoryFile ignores it, so nothing of this name appears
// on disk.
constexpr std::string_view kFileName = "PHRASES.CMP";

// One file held in memory behind the file services, so that the coder packs into a string and
// unpacks from one; names are not looked at.
class MemoryFile : public platform::Files {
 public:
  // Public because the callers exchange data through it: UnpackLines fills it before the coder
  // opens the file, PackLines moves it out after the coder has closed it.
  std::string bytes;

  // Open rewinds and keeps the bytes, whereas Create empties them first. There is one handle and
  // one position, so opening again also moves whoever held the handle before.
  Handle Open(std::string_view, platform::OpenMode) override { return OpenAt(0); }
  Handle Create(std::string_view) override {
    bytes.clear();
    return OpenAt(0);
  }
  std::size_t Read(Handle handle, std::span<std::uint8_t> into) override {
    if (!Valid(handle))
      return 0;
    // A read at the end gives a short count or 0 without recording an error, which sets the end of
    // the data apart from a bad handle.
    const std::size_t n = std::min(into.size(), Remaining());
    std::memcpy(into.data(), bytes.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t Write(Handle handle, std::span<const std::uint8_t> from) override {
    if (!Valid(handle))
      return 0;
    // Writes overwrite at the position and grow the string just as far as needed: with 10 bytes
    // held and the position at 8, writing 4 makes the size 12 and leaves bytes 0 to 7 alone. If a
    // Seek went past the end, resize fills the gap with zero bytes.
    if (bytes.size() < position_ + from.size())
      bytes.resize(position_ + from.size());
    std::memcpy(bytes.data() + position_, from.data(), from.size());
    position_ += from.size();
    return from.size();
  }
  std::optional<std::int64_t> Seek(Handle handle, std::int64_t offset,
                                   platform::SeekFrom from) override {
    if (!Valid(handle))
      return std::nullopt;
    const std::int64_t base =
        from == platform::SeekFrom::Start ? 0 : static_cast<std::int64_t>(position_);
    // A target before the start is refused and the position stays where it was; a target past the
    // end is accepted.
    if (base + offset < 0) {
      RecordError(platform::fileerror::kInvalidHandle);
      return std::nullopt;
    }
    position_ = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
  bool Close(Handle handle) override {
    if (!Valid(handle))
      return false;
    open_ = false;
    return true;
  }
  bool Delete(std::string_view) override {
    bytes.clear();
    return true;
  }
  std::optional<std::int64_t> Size(Handle handle) override {
    if (!Valid(handle))
      return std::nullopt;
    return static_cast<std::int64_t>(bytes.size());
  }
  std::optional<std::uint32_t> GetStamp(Handle) override { return 0; }
  bool SetStamp(Handle, std::uint32_t) override { return true; }
  std::optional<platform::FileAttributes> Attributes(std::string_view) override {
    return platform::FileAttributes{};
  }

 private:
  static constexpr Handle kHandle = 5;
  Handle OpenAt(std::size_t position) {
    open_ = true;
    position_ = position;
    return kHandle;
  }
  // Gate for the operations that use the bytes or the position through a handle: once closed, the
  // handle is refused, with an error recorded, until the next Open or Create.
  bool Valid(Handle handle) {
    if (open_ && handle == kHandle)
      return true;
    RecordError(platform::fileerror::kInvalidHandle);
    return false;
  }
  // The comparison keeps the unsigned subtraction from wrapping round when the position lies past
  // the end.
  std::size_t Remaining() const { return position_ < bytes.size() ? bytes.size() - position_ : 0; }
  bool open_ = false;
  std::size_t position_ = 0;
};

// Codes the lines into `file` through the coder; false when a step failed.
bool Encode(const Lines& lines, std::uint8_t method, MemoryFile& file, platform::Heap& heap) {
  using compressed::BitFileStatus;
  compressed::CharCoder coder(file, heap);
  compressed::CreateBitFile(coder.bits, kFileName, compressed::kCoderBufferSize);
  compressed::ResetGroup(coder);
  // The method number comes first, in 4 bits, ahead of the coded characters; UnpackLines selects
  // its method by the number the coder reads back.
  compressed::WriteBits(coder.bits, method, 4);
  compressed::SelectMethod(coder, method);
  for (const std::string& line : lines) {
    for (char c : line)
      compressed::EncodeChar(coder, static_cast<std::uint8_t>(c));
    // The CR is what separates lines in the packed data, so an empty line is coded as a lone CR,
    // and a CR inside a line would split it in two when unpacked.
    compressed::EncodeChar(coder, static_cast<std::uint8_t>(kCr));
  }
  // The status is taken while the file is still open, because closing changes it. The close runs
  // either way, and must itself end in Closed for the result to count.
  const bool written = compressed::Status(coder.bits) == BitFileStatus::Writing && !coder.errorFlag;
  compressed::CloseBitFile(coder.bits);
  return written && compressed::Status(coder.bits) == BitFileStatus::Closed;
}

// ---- files of the tool itself ----

// A text of the tool in the user's language as the UTF-8 the tool writes, its slots then filled
// in with the arguments, UTF-8 already (names as they were given).
std::string Said(platform::Messages& messages, std::string_view italian,
                 std::initializer_list<std::string_view> arguments = {}) {
  return platform::FillIn(platform::Cp437TextToUtf8(messages.Text(italian)), arguments);
}

// What the tool says of a failed file operation, by the file service's code.
std::string Reason(platform::Messages& messages, int code) {
  namespace e = platform::fileerror;
  switch (code) {
    case e::kFileNotFound:
      return Said(messages, "file o cartella inesistente");
    case e::kPathNotFound:
      return Said(messages, "una cartella del percorso non esiste");
    case e::kTooManyOpenFiles:
      return Said(messages, "troppi file aperti");
    case e::kAccessDenied:
      return Said(messages, "permesso negato");
    case e::kReadFault:
      return Said(messages, "errore di ingresso/uscita");
    case e::kWriteFault:
      return Said(messages,
                  "non si \212 potuto scrivere tutto (un disco pieno o un file troppo grande)");
    default:
      return Said(messages, "errore {1}", {std::to_string(code)});
  }
}

// Why a name did not open for reading: a directory or some other thing that is no file
// stands under it, or the service's code tells.
std::string WhyNotRead(platform::Messages& messages, platform::FileNames& files,
                       const std::string& path, int code) {
  const std::optional<platform::FileAttributes> attributes = files.Attributes(path);
  if (attributes && attributes->directory)
    return Said(messages, "\212 una cartella");
  if (code == platform::fileerror::kFileNotFound && files.FoundName(path))
    return Said(messages, "non \212 un file normale");
  return Reason(messages, code);
}

bool ReadWholeFile(platform::Messages& messages, platform::Files& files, const std::string& path,
                   std::string& bytes, std::string& failure) {
  const platform::Files::Handle handle = files.Open(path, platform::OpenMode::Read);
  if (handle == platform::Files::kNoHandle) {
    failure = Said(messages, "impossibile leggere '{1}': {2}",
                   {path, WhyNotRead(messages, files, path, files.FetchError())});
    return false;
  }
  bytes.clear();
  std::array<std::uint8_t, 1 << 16> chunk;
  for (std::size_t n = files.Read(handle, chunk); n > 0; n = files.Read(handle, chunk))
    bytes.append(reinterpret_cast<const char*>(chunk.data()), n);
  files.Close(handle);
  if (const int code = files.FetchError(); code != platform::fileerror::kNone) {
    failure = Said(messages, "impossibile leggere '{1}': {2}", {path, Reason(messages, code)});
    return false;
  }
  return true;
}

// Writes the file whole or not at all, as the program writes its own files: into a
// replacement beside it, put in its place at the end; on any failure the file stays as it
// was and the replacement is gone.
bool WriteWholeFile(platform::Messages& messages, platform::FileHandles& handles,
                    platform::FileReplacements& replacements, const std::string& path,
                    std::string_view bytes, std::string& failure) {
  const platform::Files::Handle handle = replacements.CreateReplacement(path);
  if (handle != platform::Files::kNoHandle) {
    const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
    if (handles.Write(handle, all) == all.size())
      replacements.CommitReplacement(handle, path);
    handles.Close(handle);
  }
  if (const int code = handles.FetchError(); code != platform::fileerror::kNone) {
    failure = Said(messages, "impossibile scrivere '{1}': {2}", {path, Reason(messages, code)});
    return false;
  }
  return true;
}

// Its accented letters are octal escapes of code page 437, which end after three digits:
// \205 a grave, \212 e grave, \215 i grave, \227 u grave.
constexpr std::string_view kUsage = platform::Italian(
    "Uso: mottario-pack [-0 | -1] [--utf8] INGRESSO USCITA.CMP\n"
    "     mottario-pack -d [--utf8] INGRESSO.CMP USCITA\n"
    "     mottario-pack --cookies [-0 | -1 | --utf8] BISCOTTI USCITA\n"
    "\n"
    "Scrive un file di frasi compresso (.CMP) da un file di frasi di testo o, con\n"
    "-d, il testo di un file di frasi compresso, nella pagina di codici 437 con fine\n"
    "linea CR LF.\n"
    "\n"
    "  -0, -1     metodo di codifica 0 (codici di 6 bit) o 1 (codici di 5 bit in\n"
    "             tre gruppi); senza nessuno dei due, quello del file pi\227 piccolo\n"
    "  -d         decomprime INGRESSO.CMP nel file di testo USCITA\n"
    "  --utf8     comprimendo: legge INGRESSO come UTF-8, quali che siano i suoi\n"
    "             primi byte; con -d o un'USCITA di testo di --cookies: scrive\n"
    "             USCITA in UTF-8, ogni carattere come il suo glifo della pagina di\n"
    "             codici 437\n"
    "  --cookies  legge BISCOTTI come un file di biscotti della fortuna (frasi tra\n"
    "             righe di un solo %), ogni frase disposta come la mostra mottario;\n"
    "             USCITA \212 compressa se il suo nome finisce in .CMP (maiuscolo o\n"
    "             minuscolo), altrimenti \212 scritta come un file di frasi di testo\n"
    "  -h, --help     questo testo\n"
    "  -V, --version  la versione\n"
    "\n"
    "INGRESSO si legge come lo legge mottario: UTF-8 (con o senza byte-order mark) o\n"
    "pagina di codici 437, distinti dai primi 64 KB; LF, CR LF e CR finiscono\n"
    "ciascuno una linea, e il byte 0x1A finisce il testo. Una tabulazione porta al\n"
    "multiplo di 8 colonne seguente, una linea tiene i suoi primi 255 caratteri, e\n"
    "un carattere UTF-8 diventa il suo glifo della pagina di codici 437, altrimenti\n"
    "la sua forma semplice pi\227 vicina (E', \", EUR), altrimenti \"?\". Ogni tipo di\n"
    "modifica \212 annotato sullo standard error con i numeri delle sue prime linee; il\n"
    "file \212 scritto comunque. Con --cookies, una prima linea di una frase che \212\n"
    "vuota o inizia con ; o ^ \212 scritta con uno spazio davanti, cos\215 che inizi\n"
    "ancora la frase.\n");

struct Options {
  bool unpack = false;
  bool cookies = false;
  bool utf8 = false;
  // Stays at -1 when neither -0 nor -1 is given, which makes PackWithMethod try both.
  int method = -1;
  std::vector<std::string> paths;
};

// Whether the name ends in ".CMP", in any case.
bool CompressedName(std::string_view name) {
  constexpr std::string_view kExtension = ".CMP";
  if (name.size() < kExtension.size())
    return false;
  const std::string_view tail = name.substr(name.size() - kExtension.size());
  // Just the name's side is folded, as the constant is already in capitals: "a.cmp" matches. The
  // cast is needed because toupper is undefined for negative char values.
  return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

// The line as a phrase file line: a CR or 0x1A would end the line or the text.
std::string SafeLine(std::string_view line) {
  // Characters are replaced one for one, so the line keeps its length and columns.
  std::string safe(line);
  for (char& c : safe) {
    if (c == kCr || c == kEndOfText)
      c = '?';
  }
  return safe;
}

// UTF-8 text as code page 437 characters.
std::string Cp437Line(std::string_view utf8) {
  std::string out;
  phrases::DecodeWholeTextLine({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()},
                               phrases::TextEncoding::Utf8, out);
  return out;
}

// A cookie's rows as a text phrase file holds them: laid out at 80 columns as the program
// shows it, the author whole behind one blank at the end of the last row when it fits there,
// else on a row of its own (longer than 80 when it must), where the file's rule finds it. In
// the last row of a cookie without author "(" and ")" become "[" and "]", so that no text of
// it is taken for an author.
std::vector<std::string> CookieRows(const phrases::PhraseBuffer& saying) {
  phrases::PhraseBuffer text = saying;
  text.author.clear();
  std::vector<std::string> rows = phrases::PhraseRows(text, kTextColumns);
  if (saying.author.empty()) {
    std::replace(rows.back().begin(), rows.back().end(), '(', '[');
    std::replace(rows.back().begin(), rows.back().end(), ')', ']');
  } else if (platform::TextWidth(rows.back()) + 1 + platform::TextWidth(saying.author) <=
             kTextColumns) {
    rows.back().append(" ").append(saying.author);
  } else {
    const int indent =
        std::clamp(kTextColumns - platform::TextWidth(saying.author), 0, saying.authorIndent);
    rows.push_back(std::string(static_cast<std::size_t>(indent), ' ').append(saying.author));
  }
  return rows;
}

// The lines packed in the method asked for (0 or 1), or else the one that gives the smaller file.
std::optional<std::string> PackWithMethod(const Lines& lines, int method) {
  if (method >= 0)
    return PackLines(lines, static_cast<std::uint8_t>(method));
  std::optional<Packed> smaller = PackSmaller(lines);
  if (!smaller)
    return std::nullopt;
  return std::move(smaller->bytes);
}

}  // namespace

std::optional<Lines> ReadCookieLines(const std::string& path) {
  platform::PosixFiles files;
  platform::Heap heap(kHeapBudget);
  phrases::PhraseSource source = phrases::CookiePhraseSource(files, heap, path);
  phrases::OpenSource(source);
  if (files.ErrorPending())
    return std::nullopt;
  Lines lines;
  phrases::PhraseBuffer saying;
  while (phrases::PhraseFollows(source)) {
    phrases::ReadPhrase(source, saying);
    if (saying.count == 0)
      continue;
    const std::vector<std::string> rows = CookieRows(saying);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string line = SafeLine(Cp437Line(rows[i]));
      if (i > 0) {
        line.insert(0, 1, '^');
      } else if (line.empty() || line[0] == ';' || line[0] == '^') {
        line.insert(0, 1, ' ');
      }
      lines.push_back(std::move(line));
    }
  }
  const bool failed = files.ErrorPending();
  phrases::CloseSource(source);
  if (failed)
    return std::nullopt;
  return lines;
}

namespace {

// Adds `count` changes of a kind, made on line `number`, to the text's notes.
void NoteChange(TextLines& text, std::size_t number, TextChange kind, std::size_t count) {
  if (count == 0)
    return;
  ChangeNote& change = text.changes[static_cast<std::size_t>(kind)];
  change.count += count;
  ++change.lineCount;
  if (change.firstLines.size() < kNotedLines)
    change.firstLines.push_back(number);
}

// One line decoded as a coded line holds it: cut at a coded line's length, a CR inside it
// shown as "?". What the decoding found, and how many CRs were replaced.
struct CodedLine {
  phrases::LineDecoding report;
  std::size_t lineEndGlyphs = 0;
};

CodedLine DecodeCodedLine(std::span<const std::uint8_t> raw, phrases::TextEncoding encoding,
                          std::string& line) {
  CodedLine coded;
  coded.report = phrases::DecodeWholeTextLine(raw, encoding, line);
  if (line.size() > kCodedLineLength) {
    line.resize(kCodedLineLength);
    coded.report.cut = true;
  }
  for (char& c : line) {
    if (c == kCr) {
      c = '?';
      ++coded.lineEndGlyphs;
    }
  }
  return coded;
}

}  // namespace

TextLines ReadTextLines(std::string_view bytes, TextInput input) {
  const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size());
  const std::span<const std::uint8_t> head =
      all.first(std::min(all.size(), phrases::kEncodingHead));
  TextLines text;
  text.encoding = input == TextInput::Utf8
                      ? phrases::TextEncoding::Utf8
                      : phrases::DetectTextEncoding(head, head.size() == all.size());
  std::size_t pos =
      text.encoding == phrases::TextEncoding::Utf8 ? phrases::ByteOrderMarkLength(head) : 0;
  const std::size_t end = std::min(bytes.size(), bytes.find(kEndOfText, pos));
  std::size_t number = 0;
  std::string line;
  while (pos < end) {
    std::size_t lineEnd = bytes.find_first_of("\r\n", pos);
    if (lineEnd > end)
      lineEnd = end;
    const std::span<const std::uint8_t> raw = all.subspan(pos, lineEnd - pos);
    ++number;
    const CodedLine coded = DecodeCodedLine(raw, text.encoding, line);
    NoteChange(text, number, TextChange::Tab,
               static_cast<std::size_t>(std::count(raw.begin(), raw.end(), std::uint8_t{'\t'})));
    NoteChange(text, number, TextChange::CutLine, coded.report.cut ? 1 : 0);
    NoteChange(text, number, TextChange::PlainForm, coded.report.plainForms);
    NoteChange(text, number, TextChange::Unknown, coded.report.unknown);
    NoteChange(text, number, TextChange::InvalidUtf8, coded.report.invalidBytes);
    NoteChange(text, number, TextChange::LineEndGlyph, coded.lineEndGlyphs);
    text.lines.push_back(std::move(line));
    pos = lineEnd;
    if (pos < end) {  // past the line end: CR, LF, or CR LF
      const bool cr = bytes[pos] == kCr;
      ++pos;
      if (cr && pos < end && bytes[pos] == kLf)
        ++pos;
    }
  }
  return text;
}

std::vector<std::string> DescribeChanges(platform::Messages& messages, const TextLines& text) {
  // "<count> <what was done>, on lines <numbers>": the text of what was done for a count of 1
  // and for another count, as its language words them, then the lines for one line or several.
  using platform::Italian;
  struct Wording {
    std::string_view one, many;
  };
  constexpr std::array<Wording, kTextChangeKinds> kWording = {{
      {Italian("{1} tabulazione resa come spazi fino al multiplo di 8 colonne seguente"),
       Italian("{1} tabulazioni rese come spazi fino al multiplo di 8 colonne seguente")},
      {Italian("{1} linea tagliata a 255 caratteri"),
       Italian("{1} linee tagliate a 255 caratteri")},
      {Italian("{1} carattere senza glifo della pagina di codici 437 scritto nella forma "
               "semplice pi\227 vicina"),
       Italian("{1} caratteri senza glifo della pagina di codici 437 scritti nella forma "
               "semplice pi\227 vicina")},
      {Italian("{1} carattere senza glifo della pagina di codici 437 n\202 forma semplice "
               "scritto come \"?\""),
       Italian("{1} caratteri senza glifo della pagina di codici 437 n\202 forma semplice "
               "scritti come \"?\"")},
      {Italian("{1} byte non UTF-8 valido tenuto come carattere della pagina di codici 437"),
       Italian("{1} byte non UTF-8 validi tenuti come caratteri della pagina di codici 437")},
      {Italian("{1} carattere U+266A (il glifo di 0x0D, che in un file .CMP finisce una linea) "
               "scritto come \"?\""),
       Italian("{1} caratteri U+266A (il glifo di 0x0D, che in un file .CMP finisce una linea) "
               "scritti come \"?\"")},
  }};
  std::vector<std::string> lines;
  for (std::size_t kind = 0; kind < kTextChangeKinds; ++kind) {
    const ChangeNote& change = text.changes[kind];
    if (change.count == 0)
      continue;
    std::string numbers;
    for (std::size_t i = 0; i < change.firstLines.size(); ++i)
      numbers += (i == 0 ? "" : ", ") + std::to_string(change.firstLines[i]);
    if (change.lineCount > change.firstLines.size()) {
      numbers += Said(messages, ", ... ({1} linee)", {std::to_string(change.lineCount)});
    }
    const Wording& wording = kWording[kind];
    lines.push_back(
        Said(messages, change.count == 1 ? wording.one : wording.many,
             {std::to_string(change.count)}) +
        Said(messages,
             change.lineCount == 1 ? Italian(", alla linea {1}") : Italian(", alle linee {1}"),
             {numbers}));
  }
  return lines;
}

// The last line gets its CR LF too, and an empty list gives empty text. The characters are copied
// unchanged, in code page 437.
std::string JoinTextLines(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

std::string JoinUtf8Lines(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) {
    for (char c : line) {
      // A zero byte is passed through as it is; the other 255 codes go through the glyph lookup.
      if (c == '\0') {
        text += '\0';
      } else {
        text += platform::Cp437Glyph(static_cast<std::uint8_t>(c));
      }
    }
    text += "\r\n";
  }
  return text;
}

// Methods above 1 are refused before any coding starts. File and heap are local, so calls share
// nothing and can be repeated on the same lines.
std::optional<std::string> PackLines(const Lines& lines, std::uint8_t method) {
  if (method > 1)
    return std::nullopt;
  MemoryFile file;
  platform::Heap heap(kHeapBudget);
  if (!Encode(lines, method, file, heap))
    return std::nullopt;
  return std::move(file.bytes);
}

// Codes the lines completely in both methods and compares the sizes. Method 1 must be strictly
// smaller to win: 900 against 900 bytes gives method 0. If either coding fails there is no result,
// even when the other succeeded.
std::optional<Packed> PackSmaller(const Lines& lines) {
  std::optional<std::string> zero = PackLines(lines, 0);
  std::optional<std::string> one = PackLines(lines, 1);
  if (!zero || !one)
    return std::nullopt;
  if (one->size() < zero->size())
    return Packed{std::move(*one), 1};
  return Packed{std::move(*zero), 0};
}

Unpacked UnpackLines(std::string_view fileBytes) {
  namespace c = compressed;
  MemoryFile file;
  // The bytes must be in place before OpenCoder, which reads the method number from them.
  file.bytes = std::string(fileBytes);
  platform::Heap heap(kHeapBudget);
  c::CharCoder coder(file, heap);
  c::OpenCoder(coder, kFileName);
  c::SelectMethod(coder, coder.methodRead);
  Unpacked result;
  result.methodRead = coder.methodRead;
  // The line loop of the coder's line reader, without its limit of 255 characters.
  while (!coder.errorFlag && !coder.endFlag) {
    std::string line;
    std::uint8_t ch = c::DecodeChar(coder);
    // The flags are tested before the character is appended, so what DecodeChar returns on
    // reaching the end or an error does not get into the line.
    while (!coder.errorFlag && !coder.endFlag && ch != static_cast<std::uint8_t>(kCr)) {
      line += static_cast<char>(ch);
      ch = c::DecodeChar(coder);
    }
    // Also reached when the data stops without a CR, so an unfinished last line is kept.
    result.lines.push_back(std::move(line));
  }
  result.error = coder.errorFlag;
  c::CloseCoder(coder);
  return result;
}

namespace {

// What the words of the command line ask for; a message when they make no sense.
struct ParsedArgs {
  Options options;
  bool help = false;
  bool version = false;
  std::optional<std::string> error;
};

// Takes one option word into the options; a message when it is unknown or clashes.
std::optional<std::string> TakeOption(platform::Messages& messages, const std::string& arg,
                                      Options& options) {
  if (arg == "-0" || arg == "-1") {
    const int method = arg[1] - '0';
    if (options.method >= 0 && options.method != method)
      return Said(messages, "-0 e -1 si escludono a vicenda");
    options.method = method;
  } else if (arg == "-d") {
    options.unpack = true;
  } else if (arg == "--cookies") {
    options.cookies = true;
  } else if (arg == "--utf8") {
    options.utf8 = true;
  } else {
    return Said(messages, "opzione sconosciuta '{1}'", {arg});
  }
  return std::nullopt;
}

// A message when the options and names given do not go together.
std::optional<std::string> Clash(platform::Messages& messages, const Options& options) {
  if (options.unpack && options.method >= 0)
    return Said(messages, "-0 e -1 scelgono il metodo per comprimere, non per -d");
  if (options.paths.size() != 2) {
    return Said(messages, options.paths.size() < 2 ? platform::Italian("servono INGRESSO e USCITA")
                                                   : platform::Italian("troppi nomi di file"));
  }
  const bool packedOutput = CompressedName(options.paths[1]);
  if (options.cookies && options.unpack)
    return Said(messages, "--cookies e -d si escludono a vicenda");
  if (options.cookies && packedOutput && options.utf8)
    return Said(messages, "--utf8 con --cookies vale per un'USCITA di testo, non per un .CMP");
  if (options.cookies && !packedOutput && options.method >= 0)
    return Said(messages, "-0 e -1 con --cookies vogliono un'USCITA che finisca in .CMP");
  return std::nullopt;
}

ParsedArgs ParseArgs(platform::Messages& messages, std::span<const std::string> args) {
  ParsedArgs parsed;
  bool optionsEnd = false;
  for (const std::string& arg : args) {
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      parsed.options.paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      return parsed;
    } else if (arg == "--version" || arg == "-V") {
      parsed.version = true;
      return parsed;
    } else if (std::optional<std::string> error = TakeOption(messages, arg, parsed.options)) {
      parsed.error = std::move(error);
      return parsed;
    }
  }
  parsed.error = Clash(messages, parsed.options);
  return parsed;
}

// What the tool writes to OUTPUT, with the notes on changes made to the text; a message when
// it cannot be made.
struct Output {
  std::string bytes;
  std::vector<std::string> changes;
  std::optional<std::string> failure;
};

Output FromCookies(platform::Messages& messages, const Options& options) {
  const std::string& input = options.paths[0];
  Output output;
  const std::optional<Lines> lines = ReadCookieLines(input);
  if (!lines) {
    output.failure = Said(messages, "impossibile leggere '{1}' come file di biscotti", {input});
  } else if (!CompressedName(options.paths[1])) {
    output.bytes = options.utf8 ? JoinUtf8Lines(*lines) : JoinTextLines(*lines);
  } else if (std::optional<std::string> packed = PackWithMethod(*lines, options.method)) {
    output.bytes = std::move(*packed);
  } else {
    output.failure = Said(messages, "codifica di '{1}' non riuscita", {input});
  }
  return output;
}

Output UnpackedOutput(platform::Messages& messages, const Options& options,
                      std::string_view bytes) {
  Output output;
  const Unpacked unpacked = UnpackLines(bytes);
  if (unpacked.error) {
    output.failure = Said(messages,
                          "'{1}' non \212 un file di frasi compresso (pi\227 corto della sua "
                          "intestazione)",
                          {options.paths[0]});
  } else {
    output.bytes = options.utf8 ? JoinUtf8Lines(unpacked.lines) : JoinTextLines(unpacked.lines);
  }
  return output;
}

Output PackedOutput(platform::Messages& messages, const Options& options, std::string_view bytes) {
  Output output;
  const TextLines text = ReadTextLines(bytes, options.utf8 ? TextInput::Utf8 : TextInput::Detect);
  if (std::optional<std::string> packed = PackWithMethod(text.lines, options.method)) {
    output.bytes = std::move(*packed);
    output.changes = DescribeChanges(messages, text);
  } else {
    output.failure = Said(messages, "codifica di '{1}' non riuscita", {options.paths[0]});
  }
  return output;
}

}  // namespace

int RunPackTool(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                platform::Messages& messages) {
  const auto fail = [&err](int code, const std::string& message) {
    err << "mottario-pack: " << message << '\n';
    return code;
  };
  const ParsedArgs parsed = ParseArgs(messages, args);
  if (parsed.help || parsed.version) {
    if (parsed.help)
      out << Said(messages, kUsage);
    else
      out << "mottario-pack " << platform::kVersionMajor << '.' << platform::kVersionMinor << '\n';
    // Text that did not reach its reader is a failure too.
    out.flush();
    return out ? 0 : 1;
  }
  if (parsed.error)
    return fail(2, Said(messages, "{1} (vedi mottario-pack --help)", {*parsed.error}));
  const Options& options = parsed.options;
  const std::string& input = options.paths[0];

  platform::PosixFiles files;
  std::string bytes;
  std::string failure;
  if (!ReadWholeFile(messages, files, input, bytes, failure))
    return fail(1, failure);
  const Output output = options.cookies  ? FromCookies(messages, options)
                        : options.unpack ? UnpackedOutput(messages, options, bytes)
                                         : PackedOutput(messages, options, bytes);
  if (output.failure)
    return fail(1, *output.failure);
  if (!WriteWholeFile(messages, files, files, options.paths[1], output.bytes, failure))
    return fail(1, failure);
  for (const std::string& change : output.changes)
    err << "mottario-pack: " << Said(messages, "{1}: nota: {2}", {input, change}) << '\n';
  return 0;
}

}  // namespace mottario::pack
