// Fortune cookie files: sayings between lines holding only "%", an author on a last line such as
// "\t\t-- Name". Recognising such a file, and laying one cookie out as one phrase.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "phrases/phrase_types.h"

namespace mottario::phrases {

// Whether one line's bytes, without its LF, separate two cookies: a "%" at its start and
// nothing after it but spaces, tabs and CR (so CR LF files read alike).
bool IsCookieSeparator(std::span<const std::uint8_t> line);

// How a cookie file's text is stored: as it reads, or with each ASCII letter turned 13 places
// along the alphabet (rot13), as fortune keeps its offensive cookies.
enum class CookieCoding { Plain, Rot13 };

// Each ASCII letter of the bytes turned 13 places along the alphabet, in its case; every other
// byte (digits, "%", the bytes of a UTF-8 or code page 437 character) kept. Done twice, it
// gives the bytes back.
void TurnRot13(std::string& bytes);

// Whether a file whose first bytes are `head` (`wholeFile` when they are the whole file) is a
// cookie file: its head holds no NUL byte and at least one whole line (lines end at LF) that
// is a cookie separator. A line cut by the end of a head that is not the whole file does not
// count. A file without any "%" line, ours among them, is not a cookie file; the head should
// reach past the first cookie (a few kilobytes). The one exception is a file that fortune's
// table (strfile's ".dat") lies beside, `tableBeside`: fortune keeps a file of one cookie
// without any separator (Debian's "banner"), so such a file is a cookie file when its head
// holds text and no NUL byte.
bool LooksLikeCookieFile(std::span<const std::uint8_t> head, bool wholeFile, bool tableBeside);

// The name on an author line: blanks (spaces, tabs) or none, then "--" or "---", blanks or
// none, then the name, which is given without its trailing blanks (and CR). A line with a
// "--" after other text, a line of dashes alone and a line of four or more dashes are text.
std::optional<std::string_view> CookieAuthor(std::string_view line);

// What shaping a cookie did.
struct CookieLayout {
  bool saying = false;  // false: the cookie holds nothing but blanks, and `out` is empty
  bool cut = false;     // the cookie passed a saying's bounds; lines were dropped
};

// One cookie as a phrase into `out` (replaced). `lines` are its lines between two separators,
// decoded to UTF-8 with tabs expanded (DecodeTextLine), each with its style runs.
// - Trailing blanks are dropped; empty lines inside are kept, leading and trailing ones dropped.
// - The author is the last line when CookieAuthor finds a name in it and text stands before
//   it; up to seven lines after an author line, each indented at least as deep as its dashes,
//   continue the name. It is kept apart as "(Name)", the lines of the name joined by blanks,
//   with the author line's indentation; the cookie's own text keeps its parentheses.
// - Lines are kept whole: the display lays them out at the screen's width.
CookieLayout LayOutCookie(std::span<const PhraseLine> lines, PhraseBuffer& out);

}  // namespace mottario::phrases
