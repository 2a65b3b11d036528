// A large phrase file made deterministically: sayings of one to three lines in the manner of
// Italian proverbs, each with its author in parentheses, a note line now and then, code page
// 437 letters, CR LF line ends, every line within 80 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mottario::bench {

// Builds the phrase text as one string, picking clauses, joins and authors from fixed tables with
// a generator of fixed seed. Sayings are made one after another from a single stream of draws, so
// a smaller count gives the opening part of a larger file, and a draw added or removed changes
// everything after it. A line's edges tell its role: a note starts with ';' and only a saying's
// last line ends with ')'.
inline constexpr int kBenchSayings = 65535;

// A small generator of its own, so the file is the same on every machine and library.
class SayingRandom {
 public:
  explicit SayingRandom(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Below(std::uint32_t bound) {
    // The product wraps modulo 2^64 by design. The low bits of such a generator repeat quickly, so
    // the result comes from the top 31; bound must not be zero.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_;
};

inline std::string MakeSayingsFile(int sayings = kBenchSayings) {
  // The table sizes are repeated as the bounds of the draws below. A hex escape swallows any hex
  // digits after it, so a space, quote or parenthesis must follow each one.
  static constexpr std::array<const char*, 16> kSubjects = {
      "Chi va piano",          "Il buon vino",        "L'acqua cheta",       "Chi dorme",
      "Tra il dire e il fare", "La gatta frettolosa", "Chi semina vento",    "Il lupo",
      "Una rondine",           "Chi trova un amico",  "Ogni medaglia",       "Can che abbaia",
      "Chi fa da s\x82",       "L'erba del vicino",   "Meglio un uovo oggi", "Il mattino"};
  static constexpr std::array<const char*, 16> kPredicates = {"va sano e va lontano",
                                                              "non ha bisogno di frasca",
                                                              "rompe i ponti",
                                                              "non piglia pesci",
                                                              "c'\x8A di mezzo il mare",
                                                              "fa i gattini ciechi",
                                                              "raccoglie tempesta",
                                                              "perde il pelo ma non il vizio",
                                                              "non fa primavera",
                                                              "trova un tesoro",
                                                              "ha il suo rovescio",
                                                              "non morde",
                                                              "fa per tre",
                                                              "\x8A sempre pi\x97 verde",
                                                              "che una gallina domani",
                                                              "ha l'oro in bocca"};
  static constexpr std::array<const char*, 8> kAuthors = {
      "(Proverbio)",        "(Anonimo)",        "(Detto toscano)",  "(Nonna Pin\x85)",
      "(Proverbio veneto)", "(Detto popolare)", "(Lo zio Nin\x95)", "(Saggezza antica)"};
  static constexpr std::array<const char*, 4> kJoins = {", ma ", " e ", ", perch\x82 ",
                                                        ", come chi "};
  SayingRandom random(20240601);
  std::string text;
  text.reserve(static_cast<std::size_t>(sayings) * 96);
  for (int n = 1; n <= sayings; ++n) {
    if (random.Below(40) == 0)
      text += "; raccolta di detti, parte " + std::to_string(n) + "\r\n";
    std::string line =
        std::string(kSubjects[random.Below(16)]) + " " + kPredicates[random.Below(16)];
    // A second clause where it fits within the line.
    const std::string clause = std::string(kJoins[random.Below(4)]) + kPredicates[random.Below(16)];
    // 60 leaves room for ". " and the longest author, 18 characters: 60 + 2 + 18 = 80. The clause
    // is drawn even when dropped, so its length never shifts later draws.
    if (line.size() + clause.size() <= 60)
      line += clause;
    // Half the sayings have one line; the others take one more draw for 1 or 2 extra lines.
    const int extra = random.Below(10) < 5 ? 0 : 1 + static_cast<int>(random.Below(2));
    for (int i = 0; i < extra; ++i) {
      text += line + ",\r\n";
      line = std::string("^e ") + kSubjects[random.Below(16)] + " " + kPredicates[random.Below(16)];
    }
    line += ". ";
    line += kAuthors[random.Below(8)];
    text += line + "\r\n";
  }
  return text;
}

}  // namespace mottario::bench
