// The logic of mottario-pack, the writer of compressed phrase files: text and UTF-8 lines,
// packing through the character coder, unpacking, and the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mottario::pack {

using Lines = std::vector<std::string>;

// The lines of a text phrase file, whole (not cut to 80 characters): a CR ends a line, and one
// LF directly after it belongs to the line end; any other LF is a character of the line. The
// byte 0x1A ends the text, and nothing after it is kept. A last line needs no line end; an
// empty text has no lines.
Lines SplitTextLines(std::string_view bytes);

// The same lines as a text phrase file, every line ended by CR LF.
std::string JoinTextLines(const Lines& lines);

struct Utf8Failure {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in characters
  std::string reason;
};

struct Utf8Lines {
  Lines lines;                         // code page 437 bytes
  std::optional<Utf8Failure> failure;  // set when the text cannot be converted
};

// A UTF-8 text as code page 437 lines. CR LF, CR alone and LF alone each end a line; a byte
// order mark at the start is skipped; 0x1A ends the text as in a text phrase file. Characters
// map by their code page 437 glyphs, and the ASCII characters (controls included) to
// themselves; so the glyphs of the bytes 0x01 to 0x1F stand for those bytes. A character that
// code page 437 lacks, malformed UTF-8, and the glyph of the line end 0x0D are failures.
Utf8Lines SplitUtf8Lines(std::string_view bytes);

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

// The program: arguments without the program's name. Usage to `out`, every failure as one line
// on `err`. Returns the exit code: 0 done, 1 a file could not be read, converted or written,
// 2 a wrong command line.
int RunPackTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace mottario::pack
