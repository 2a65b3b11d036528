// Patterns for searching: regular expressions over UTF-8 text, in characters of any script,
// each match bounded in time and memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace mottario::platform {

// Why an expression was refused.
enum class PatternFault {
  None,
  UnclosedBracket,      // "[" without its "]"
  UnclosedParenthesis,  // "(" without its ")", or ")" without its "("
  BadBraceContent,      // counts in the wrong order, or too large
  BadRange,             // a range whose end comes before its start
  UnknownClass,         // "[:name:]" of a class that does not exist
  BadCollation,         // "[.x.]" or "[=x=]"
  TrailingBackslash,    // "\" at the end
  UnknownEscape,        // "\" before a letter that means nothing after it
  NothingToRepeat,      // "*", "+", "?" or "{n}" with nothing before it
  BadBackReference,     // "\n" of a group that does not exist
  NulCharacter,         // a byte 0 inside the expression
  InvalidUtf8,          // bytes that are no UTF-8 characters
  OutOfMemory,
  Other,
};

// What matching a text found.
enum class MatchResult {
  NoMatch,
  Match,
  // The bounds were reached before the answer: the expression takes too many steps, or too
  // much memory, on this text.
  LimitExceeded,
};

// The bounds of one match: steps of the matcher, nesting of its backtracking, and the memory
// it may take for that, in kibibytes. A saying matched in reasonable time by a reasonable
// expression stays far below them; one that reaches them takes some tens of milliseconds.
inline constexpr std::uint32_t kPatternMatchLimit = 1'000'000;
inline constexpr std::uint32_t kPatternDepthLimit = 100'000;
inline constexpr std::uint32_t kPatternHeapLimitKib = 4096;

struct CompiledPattern;
struct PatternCompilation;

// One compiled expression; it is given back with the object.
class Pattern {
 public:
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  // Whether some part of text matches, within the bounds. The text is UTF-8; every byte counts,
  // a byte 0 too, and nothing past its end is read. "^" and "$" match at its start and end
  // only, "." matches any character, a line break too, and a bracket expression one character;
  // a byte in no valid UTF-8 sequence is matched by nothing. A moved-from pattern matches
  // nothing.
  MatchResult Match(std::string_view text) const;

 private:
  struct Release {
    void operator()(CompiledPattern* compiled) const;
  };
  explicit Pattern(std::unique_ptr<CompiledPattern, Release> compiled);
  friend PatternCompilation CompilePattern(std::string_view expression, bool ignoreCase);

  std::unique_ptr<CompiledPattern, Release> compiled_;
};

// A compiled expression, or why there is none.
struct PatternCompilation {
  std::optional<Pattern> pattern;
  PatternFault fault = PatternFault::None;
};

// Compiles a regular expression written in UTF-8: the extended syntax (". [ ] [^ ] [:class:]
// * + ? {n,m} | ( ) ^ $" and back references "\1" to "\9"), with PCRE2's further forms ("\d",
// "\w", "\b", "(?:...)", lookarounds) beside it. Classes and "\w" take the letters and digits
// of every script. With ignoreCase, letters match in every case by Unicode's case folding
// (É matches é, Л matches л).
PatternCompilation CompilePattern(std::string_view expression, bool ignoreCase);

}  // namespace mottario::platform
