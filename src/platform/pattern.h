// Patterns for searching: POSIX extended regular expressions matched against bounded texts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mottario::platform {

// Why an expression was refused.
enum class PatternFault {
  None,
  UnclosedBracket,      // "[" without its "]"
  UnclosedParenthesis,  // "(" without its ")", or ")" without its "("
  UnclosedBrace,        // "{" without its "}"
  BadBraceContent,      // "{" holding no count, or counts in the wrong order
  BadRange,             // a range whose end comes before its start
  UnknownClass,         // "[:name:]" of a class that does not exist
  BadCollation,         // "[.x.]" or "[=x=]" of an unknown element
  TrailingBackslash,    // "\" at the end
  NothingToRepeat,      // "*", "+", "?" or "{" with nothing before it
  BadBackReference,     // "\n" of a group that does not exist
  NulCharacter,         // a byte 0 inside the expression
  OutOfMemory,
  Other,
};

struct CompiledPattern;
struct PatternCompilation;

// One compiled expression; it is given back to the system with the object.
class Pattern {
 public:
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  // Whether some part of text matches. Every byte of text counts, a byte 0 too (though "."
  // may not match one, as the system decides), and nothing past its end is read. "^" and "$"
  // match at its start and end only, and "." matches a line break as any other byte. A
  // character outside ASCII counts as its bytes: "." matches one byte of it, a bracket
  // expression one byte. A moved-from pattern matches nothing.
  bool Matches(std::string_view text) const;

 private:
  struct Release {
    void operator()(CompiledPattern* compiled) const;
  };
  Pattern(std::unique_ptr<CompiledPattern, Release> compiled, bool ignoreCase);
  friend PatternCompilation CompilePattern(std::string_view expression, bool ignoreCase);

  std::unique_ptr<CompiledPattern, Release> compiled_;
  bool ignoreCase_ = false;
};

// A compiled expression, or why there is none.
struct PatternCompilation {
  std::optional<Pattern> pattern;
  PatternFault fault = PatternFault::None;
};

// Compiles a POSIX extended regular expression. With ignoreCase, a letter matches in either
// case: the ASCII letters, and the accented Latin and the Greek letters in UTF-8 (É matches é),
// in the expression and in every text.
PatternCompilation CompilePattern(std::string_view expression, bool ignoreCase);

// The text with the accented Latin (À to Þ) and Greek (Α to Ω) capitals of its UTF-8
// sequences turned to their small letters; every other byte, ASCII letters among them, stays.
std::string FoldAccentedCapitals(std::string_view text);

}  // namespace mottario::platform
