// The characters of a text phrase file's lines: the file's encoding (code page 437 or UTF-8),
// chosen once from its first bytes, and one line's bytes as code page 437 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/bounded_string.h"

namespace mottario::phrases {

enum class TextEncoding { Cp437, Utf8 };

// The encoding of a text file from its first bytes (`head`; `wholeFile` when they are the whole
// file). UTF-8 when the head starts with a byte-order mark, or when it is valid UTF-8 holding
// at least one sequence of two or more bytes (a sequence cut by the end of a head that is not
// the whole file counts as valid); else code page 437, also for plain ASCII, which reads the
// same either way. The same head always gives the same answer.
TextEncoding DetectTextEncoding(std::span<const std::uint8_t> head, bool wholeFile);

// How many bytes of the file's start are its UTF-8 byte-order mark: 3 or 0.
std::size_t ByteOrderMarkLength(std::span<const std::uint8_t> head);

// What a reader may not expect of one decoded line.
struct LineDecoding {
  bool cut = false;              // the line held more than 80 characters; the first 80 kept
  std::size_t plainForms = 0;    // UTF-8 characters shown as a plain form (E', ", ..., EUR)
  std::size_t unknown = 0;       // UTF-8 characters shown as "?"
  std::size_t invalidBytes = 0;  // bytes of a UTF-8 file in no valid sequence, shown as
                                 // their code page 437 character
};

// One line's bytes, without its line end, as code page 437 characters into `out` (replaced),
// counted in characters: at most 80, the rest cut. A tab moves to the next multiple of 8
// columns with blanks, in either encoding. Code page 437 bytes are copied as they are; a
// UTF-8 character becomes its code page 437 glyph, else its plain form, else "?".
LineDecoding DecodeTextLine(std::span<const std::uint8_t> raw, TextEncoding encoding, Line80& out);

// The same decoding of one whole line into `out` (replaced), without the 80-character limit:
// for readers that lay long lines out themselves. `cut` is never set.
LineDecoding DecodeWholeTextLine(std::span<const std::uint8_t> raw, TextEncoding encoding,
                                 std::string& out);

}  // namespace mottario::phrases
