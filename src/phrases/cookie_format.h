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

// Whether a file whose first bytes are `head` (`wholeFile` when they are the whole file) is a
// cookie file: its head holds no NUL byte and at least one whole line (lines end at LF) that
// is a cookie separator. A line cut by the end of a head that is not the whole file does not
// count. A file without any "%" line, ours among them, is not a cookie file; the head should
// reach past the first cookie (a few kilobytes).
bool LooksLikeCookieFile(std::span<const std::uint8_t> head, bool wholeFile);

// The name on an author line: blanks (spaces, tabs) or none, then "--" or "---", blanks or
// none, then the name, which is given without its trailing blanks (and CR). A line with a
// "--" after other text, a line of dashes alone and a line of four or more dashes are text.
std::optional<std::string_view> CookieAuthor(std::string_view line);

// What laying out a cookie did.
struct CookieLayout {
  bool saying = false;   // false: the cookie holds nothing but blanks, and `out` is empty
  bool wrapped = false;  // a line longer than 80 characters was wrapped
  bool cut = false;      // the cookie was longer than 23 lines; its last lines were dropped
};

// One cookie as a phrase into `out` (replaced). `lines` are its lines between two separators,
// decoded to code page 437 characters with tabs expanded (DecodeWholeTextLine).
// - Trailing blanks are dropped; empty lines inside are kept, leading and trailing ones dropped.
// - A line longer than 80 characters is wrapped at blanks; the lines it gives take its
//   indentation, up to 40 columns. A word longer than a line's room starts a line of its own
//   without indentation, and a word longer than 80 characters is split every 80 characters.
// - The author is the last line when CookieAuthor finds a name in it and text stands before
//   it; up to two lines after an author line, each indented at least as deep as its dashes,
//   continue the name. It is shown as "(Name)", its own parentheses made square brackets, at
//   most 80 characters: after one blank at the end of the saying's last line when it fits
//   there, else on a line of its own with the author line's indentation where that fits.
// - A cookie longer than 23 lines keeps its first lines and its author on the last line.
// - The display takes the author from the last "(" of the last line: in the last line of a
//   cookie without author, "(" and ")" become "[" and "]", so no text is shown as an author.
CookieLayout LayOutCookie(std::span<const std::string> lines, PhraseBuffer& out);

}  // namespace mottario::phrases
