// The logic of mottario-pack, the writer of compressed phrase files: reading text phrase
// files, packing through the character coder, unpacking, and the command line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "phrases/text_decoding.h"
#include "platform/messages.h"

namespace mottario::pack {

using Lines = std::vector<std::string>;

// How the encoding of a text file to pack is chosen.
enum class TextInput {
  Detect,  // from the file's first 64 KB, as the program does
  Utf8,    // UTF-8, whatever the bytes
};

// What reading a text file changed of its bytes, one kind at a time.
enum class TextChange {
  Tab,           // a tab set as blanks up to the next multiple of 8 columns
  CutLine,       // a line of more than 80 characters, cut to its first 80
  PlainForm,     // a UTF-8 character without a code page 437 glyph, as its plain form
  Unknown,       // a UTF-8 character with neither, as "?"
  InvalidUtf8,   // a byte in no valid UTF-8 sequence, kept as its code page 437 character
  LineEndGlyph,  // U+266A, whose byte 0x0D would end the line in a .CMP file, as "?"
};
inline constexpr std::size_t kTextChangeKinds = 6;
// How many line numbers a change keeps, the first ones.
inline constexpr std::size_t kNotedLines = 5;

struct ChangeNote {
  std::size_t count = 0;                // characters, bytes or lines changed
  std::size_t lineCount = 0;            // lines where it happened
  std::vector<std::size_t> firstLines;  // 1-based numbers of the first kNotedLines of them
};

struct TextLines {
  Lines lines;  // code page 437 characters, at most 80 a line
  phrases::TextEncoding encoding = phrases::TextEncoding::Cp437;
  std::array<ChangeNote, kTextChangeKinds> changes;  // indexed by TextChange
};

// The lines of a text phrase file as the program reads them. The encoding is detected from the
// first 64 KB (or forced to UTF-8), a UTF-8 byte-order mark is skipped; LF, CR LF and CR each
// end a line; the byte 0x1A ends the text, and nothing after it is kept. A last line needs no
// line end; an empty text has no lines. Each line is decoded as the program decodes it.
// Line numbers count the lines of the file, from 1.
TextLines ReadTextLines(std::string_view bytes, TextInput input);

// One line of text in UTF-8 for each kind of change that happened, in the user's language
// ("4 linee tagliate a 255 caratteri, alle linee 3, 9, 12, 14"), in the order of TextChange;
// none when the text was read unchanged.
std::vector<std::string> DescribeChanges(platform::Messages& messages, const TextLines& text);

// The same lines as a text phrase file, every line ended by CR LF.
std::string JoinTextLines(const Lines& lines);

// The lines in UTF-8, every line ended by CR LF: each byte as its code page 437 glyph, but 0x00
// as U+0000, so that the conversion back gives the same bytes.
std::string JoinUtf8Lines(const Lines& lines);

// Packing and unpacking run a character coder of their own over files and a heap in memory.

// The compressed phrase file of the lines in method 0 or 1: the method field, then every
// character of every line and a carriage return after each line. Nothing when coding failed.
std::optional<std::string> PackLines(const Lines& lines, std::uint8_t method);

struct Packed {
  std::string bytes;
  std::uint8_t method = 0;
};
// The method that gives the smaller file (method 0 when both are the same size).
std::optional<Packed> PackSmaller(const Lines& lines);

struct Unpacked {
  Lines lines;
  std::uint8_t methodRead = 0;
  bool error = false;  // the file is shorter than its header, or a read failed
};
// The lines of a compressed phrase file as the program reads them, but whole: lines longer
// than 255 characters are not cut.
Unpacked UnpackLines(std::string_view fileBytes);

// The sayings of a fortune cookie file, each laid out as the program shows it (the program's
// cookie reader over the file), as the lines of a text phrase file: the first line of a saying
// as a start line, the others as continuation lines ("^" and the line, a lone "^" for an empty
// one). A first line that would not read back as a start line (empty, or starting with ";" or
// "^") is given one leading blank, and a line of 80 characters then loses its last one. A CR
// or a 0x1A, which would end a line or the text of the file, is written as "?". Nothing when
// the file cannot be read.
std::optional<Lines> ReadCookieLines(const std::string& path);

// The program: arguments without the program's name. Usage to `out`, every failure as one line
// on `err`. Returns the exit code: 0 done, 1 a file could not be read, converted or written,
// 2 a wrong command line. Changes made while reading the text are noted on `err`, one line a
// kind, and do not make the run fail. Every text is in the user's language, from the messages.
int RunPackTool(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                platform::Messages& messages);

}  // namespace mottario::pack
