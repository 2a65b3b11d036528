#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace mottario::platform {
namespace {

// Unicode code points of the code page 437 glyphs; 0x00 shows as a blank.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x20,   0x21,   0x22,   0x23,   0x24,   0x25,   0x26,   0x27,    // 20
    0x28,   0x29,   0x2A,   0x2B,   0x2C,   0x2D,   0x2E,   0x2F,    // 28
    0x30,   0x31,   0x32,   0x33,   0x34,   0x35,   0x36,   0x37,    // 30
    0x38,   0x39,   0x3A,   0x3B,   0x3C,   0x3D,   0x3E,   0x3F,    // 38
    0x40,   0x41,   0x42,   0x43,   0x44,   0x45,   0x46,   0x47,    // 40
    0x48,   0x49,   0x4A,   0x4B,   0x4C,   0x4D,   0x4E,   0x4F,    // 48
    0x50,   0x51,   0x52,   0x53,   0x54,   0x55,   0x56,   0x57,    // 50
    0x58,   0x59,   0x5A,   0x5B,   0x5C,   0x5D,   0x5E,   0x5F,    // 58
    0x60,   0x61,   0x62,   0x63,   0x64,   0x65,   0x66,   0x67,    // 60
    0x68,   0x69,   0x6A,   0x6B,   0x6C,   0x6D,   0x6E,   0x6F,    // 68
    0x70,   0x71,   0x72,   0x73,   0x74,   0x75,   0x76,   0x77,    // 70
    0x78,   0x79,   0x7A,   0x7B,   0x7C,   0x7D,   0x7E,   0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The UTF-8 text of every glyph, made once at compile time.
struct GlyphText {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

constexpr GlyphText EncodeUtf8(char32_t cp) {
  GlyphText out;
  if (cp < 0x80) {
    out.bytes[0] = static_cast<char>(cp);
    out.size = 1;
  } else if (cp < 0x800) {
    out.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    out.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    out.size = 2;
  } else {
    out.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    out.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    out.size = 3;
  }
  return out;
}

constexpr std::array<GlyphText, 256> kGlyphTexts = [] {
  std::array<GlyphText, 256> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = EncodeUtf8(kCp437[i]);
  return out;
}();

// Every byte as a one-character string, for the results that are a single byte.
constexpr std::array<char, 256> kBytes = [] {
  std::array<char, 256> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char>(i);
  return out;
}();

constexpr std::string_view ByteText(std::size_t b) {
  return {kBytes.data() + b, 1};
}

// The glyphs outside ASCII sorted by code point, with their byte: 0x01..0x1F, 0x7F and
// 0x80..0xFF. (0x00 shows the blank, which is 0x20's own.)
struct GlyphByte {
  char32_t codePoint;
  std::uint8_t byte;
};

constexpr std::size_t kNonAsciiGlyphs = 31 + 1 + 128;

constexpr std::array<GlyphByte, kNonAsciiGlyphs> kGlyphBytes = [] {
  std::array<GlyphByte, kNonAsciiGlyphs> out{};
  std::size_t n = 0;
  for (std::size_t b = 1; b < kCp437.size(); ++b) {
    if (kCp437[b] >= 0x80 && n < out.size())
      out[n++] = {kCp437[b], static_cast<std::uint8_t>(b)};
  }
  std::sort(out.begin(), out.end(),
            [](const GlyphByte& a, const GlyphByte& b) { return a.codePoint < b.codePoint; });
  return out;
}();

static_assert(std::count_if(kCp437.begin() + 1, kCp437.end(),
                            [](char32_t cp) { return cp >= 0x80; }) == kNonAsciiGlyphs);
static_assert(std::adjacent_find(kGlyphBytes.begin(), kGlyphBytes.end(),
                                 [](const GlyphByte& a, const GlyphByte& b) {
                                   return a.codePoint == b.codePoint;
                                 }) == kGlyphBytes.end(),
              "two bytes share a glyph");

// Nearest plain forms of characters that code page 437 has no glyph for, sorted by code point.
// Accented Latin letters become their base letter; a vowel with a grave or acute accent is
// followed by ', as Italian writes capitals without accents (È -> E'). Other characters take
// their ASCII look-alike, or the code page 437 glyph that stands for them on the DOS screen
// (β as ß, μ as µ, heavy and rounded box lines as light ones). Invisible characters (zero
// width spaces, joiners, the soft hyphen, a byte-order mark inside the text) have an empty form.
struct PlainForm {
  char32_t codePoint;
  std::string_view text;
};

constexpr PlainForm kPlainForms[] = {
    {0x00A6, "|"},     // broken bar
    {0x00A8, "\""},    // diaeresis
    {0x00A9, "(c)"},   // copyright sign
    {0x00AD, ""},      // soft hyphen
    {0x00AE, "(R)"},   // registered sign
    {0x00AF, "-"},     // macron
    {0x00B3, "3"},     // superscript three
    {0x00B4, "'"},     // acute accent
    {0x00B8, ","},     // cedilla
    {0x00B9, "1"},     // superscript one
    {0x00BE, "3/4"},   // vulgar fraction three quarters
    {0x00C0, "A'"},    // À
    {0x00C1, "A'"},    // Á
    {0x00C2, "A"},     // Â
    {0x00C3, "A"},     // Ã
    {0x00C8, "E'"},    // È
    {0x00CA, "E"},     // Ê
    {0x00CB, "E"},     // Ë
    {0x00CC, "I'"},    // Ì
    {0x00CD, "I'"},    // Í
    {0x00CE, "I"},     // Î
    {0x00CF, "I"},     // Ï
    {0x00D0, "D"},     // Ð
    {0x00D2, "O'"},    // Ò
    {0x00D3, "O'"},    // Ó
    {0x00D4, "O"},     // Ô
    {0x00D5, "O"},     // Õ
    {0x00D7, "x"},     // multiplication sign
    {0x00D8, "O"},     // Ø
    {0x00D9, "U'"},    // Ù
    {0x00DA, "U'"},    // Ú
    {0x00DB, "U"},     // Û
    {0x00DD, "Y'"},    // Ý
    {0x00DE, "Th"},    // Þ
    {0x00E3, "a"},     // ã
    {0x00F0, "d"},     // ð
    {0x00F5, "o"},     // õ
    {0x00F8, "o"},     // ø
    {0x00FD, "y'"},    // ý
    {0x00FE, "th"},    // þ
    {0x0100, "A"},     // Ā
    {0x0101, "a"},     // ā
    {0x0102, "A"},     // Ă
    {0x0103, "a"},     // ă
    {0x0104, "A"},     // Ą
    {0x0105, "a"},     // ą
    {0x0106, "C"},     // Ć
    {0x0107, "c"},     // ć
    {0x0108, "C"},     // Ĉ
    {0x0109, "c"},     // ĉ
    {0x010A, "C"},     // Ċ
    {0x010B, "c"},     // ċ
    {0x010C, "C"},     // Č
    {0x010D, "c"},     // č
    {0x010E, "D"},     // Ď
    {0x010F, "d"},     // ď
    {0x0110, "D"},     // Đ
    {0x0111, "d"},     // đ
    {0x0112, "E"},     // Ē
    {0x0113, "e"},     // ē
    {0x0114, "E"},     // Ĕ
    {0x0115, "e"},     // ĕ
    {0x0116, "E"},     // Ė
    {0x0117, "e"},     // ė
    {0x0118, "E"},     // Ę
    {0x0119, "e"},     // ę
    {0x011A, "E"},     // Ě
    {0x011B, "e"},     // ě
    {0x011C, "G"},     // Ĝ
    {0x011D, "g"},     // ĝ
    {0x011E, "G"},     // Ğ
    {0x011F, "g"},     // ğ
    {0x0120, "G"},     // Ġ
    {0x0121, "g"},     // ġ
    {0x0122, "G"},     // Ģ
    {0x0123, "g"},     // ģ
    {0x0124, "H"},     // Ĥ
    {0x0125, "h"},     // ĥ
    {0x0126, "H"},     // Ħ
    {0x0127, "h"},     // ħ
    {0x0128, "I"},     // Ĩ
    {0x0129, "i"},     // ĩ
    {0x012A, "I"},     // Ī
    {0x012B, "i"},     // ī
    {0x012C, "I"},     // Ĭ
    {0x012D, "i"},     // ĭ
    {0x012E, "I"},     // Į
    {0x012F, "i"},     // į
    {0x0130, "I"},     // İ
    {0x0131, "i"},     // ı
    {0x0132, "IJ"},    // Ĳ
    {0x0133, "ij"},    // ĳ
    {0x0134, "J"},     // Ĵ
    {0x0135, "j"},     // ĵ
    {0x0136, "K"},     // Ķ
    {0x0137, "k"},     // ķ
    {0x0138, "k"},     // ĸ
    {0x0139, "L"},     // Ĺ
    {0x013A, "l"},     // ĺ
    {0x013B, "L"},     // Ļ
    {0x013C, "l"},     // ļ
    {0x013D, "L"},     // Ľ
    {0x013E, "l"},     // ľ
    {0x013F, "L"},     // Ŀ
    {0x0140, "l"},     // ŀ
    {0x0141, "L"},     // Ł
    {0x0142, "l"},     // ł
    {0x0143, "N"},     // Ń
    {0x0144, "n"},     // ń
    {0x0145, "N"},     // Ņ
    {0x0146, "n"},     // ņ
    {0x0147, "N"},     // Ň
    {0x0148, "n"},     // ň
    {0x0149, "'n"},    // ŉ
    {0x014A, "N"},     // Ŋ
    {0x014B, "n"},     // ŋ
    {0x014C, "O"},     // Ō
    {0x014D, "o"},     // ō
    {0x014E, "O"},     // Ŏ
    {0x014F, "o"},     // ŏ
    {0x0150, "O"},     // Ő
    {0x0151, "o"},     // ő
    {0x0152, "OE"},    // Œ
    {0x0153, "oe"},    // œ
    {0x0154, "R"},     // Ŕ
    {0x0155, "r"},     // ŕ
    {0x0156, "R"},     // Ŗ
    {0x0157, "r"},     // ŗ
    {0x0158, "R"},     // Ř
    {0x0159, "r"},     // ř
    {0x015A, "S"},     // Ś
    {0x015B, "s"},     // ś
    {0x015C, "S"},     // Ŝ
    {0x015D, "s"},     // ŝ
    {0x015E, "S"},     // Ş
    {0x015F, "s"},     // ş
    {0x0160, "S"},     // Š
    {0x0161, "s"},     // š
    {0x0162, "T"},     // Ţ
    {0x0163, "t"},     // ţ
    {0x0164, "T"},     // Ť
    {0x0165, "t"},     // ť
    {0x0166, "T"},     // Ŧ
    {0x0167, "t"},     // ŧ
    {0x0168, "U"},     // Ũ
    {0x0169, "u"},     // ũ
    {0x016A, "U"},     // Ū
    {0x016B, "u"},     // ū
    {0x016C, "U"},     // Ŭ
    {0x016D, "u"},     // ŭ
    {0x016E, "U"},     // Ů
    {0x016F, "u"},     // ů
    {0x0170, "U"},     // Ű
    {0x0171, "u"},     // ű
    {0x0172, "U"},     // Ų
    {0x0173, "u"},     // ų
    {0x0174, "W"},     // Ŵ
    {0x0175, "w"},     // ŵ
    {0x0176, "Y"},     // Ŷ
    {0x0177, "y"},     // ŷ
    {0x0178, "Y"},     // Ÿ
    {0x0179, "Z"},     // Ź
    {0x017A, "z"},     // ź
    {0x017B, "Z"},     // Ż
    {0x017C, "z"},     // ż
    {0x017D, "Z"},     // Ž
    {0x017E, "z"},     // ž
    {0x017F, "s"},     // ſ
    {0x0218, "S"},     // Ș
    {0x0219, "s"},     // ș
    {0x021A, "T"},     // Ț
    {0x021B, "t"},     // ț
    {0x02B9, "'"},     // modifier letter prime
    {0x02BA, "\""},    // modifier letter double prime
    {0x02BB, "'"},     // modifier letter turned comma
    {0x02BC, "'"},     // modifier letter apostrophe
    {0x02C6, "^"},     // modifier letter circumflex accent
    {0x02C8, "'"},     // modifier letter vertical line
    {0x02DC, "~"},     // small tilde
    {0x0300, "'"},     // combining grave accent
    {0x0301, "'"},     // combining acute accent
    {0x03B2, "\xE1"},  // greek small letter beta
    {0x03BC, "\xE6"},  // greek small letter mu
    {0x2000, " "},     // en quad
    {0x2001, " "},     // em quad
    {0x2002, " "},     // en space
    {0x2003, " "},     // em space
    {0x2004, " "},     // three-per-em space
    {0x2005, " "},     // four-per-em space
    {0x2006, " "},     // six-per-em space
    {0x2007, " "},     // figure space
    {0x2008, " "},     // punctuation space
    {0x2009, " "},     // thin space
    {0x200A, " "},     // hair space
    {0x200B, ""},      // zero width space
    {0x200C, ""},      // zero width non-joiner
    {0x200D, ""},      // zero width joiner
    {0x200E, ""},      // left-to-right mark
    {0x200F, ""},      // right-to-left mark
    {0x2010, "-"},     // hyphen
    {0x2011, "-"},     // non-breaking hyphen
    {0x2012, "-"},     // figure dash
    {0x2013, "-"},     // en dash
    {0x2014, "-"},     // em dash
    {0x2015, "-"},     // horizontal bar
    {0x2016, "||"},    // double vertical line
    {0x2018, "'"},     // left single quotation mark
    {0x2019, "'"},     // right single quotation mark
    {0x201A, ","},     // single low-9 quotation mark
    {0x201B, "'"},     // single high-reversed-9 quotation mark
    {0x201C, "\""},    // left double quotation mark
    {0x201D, "\""},    // right double quotation mark
    {0x201E, "\""},    // double low-9 quotation mark
    {0x201F, "\""},    // double high-reversed-9 quotation mark
    {0x2020, "+"},     // dagger
    {0x2021, "+"},     // double dagger
    {0x2023, ">"},     // triangular bullet
    {0x2024, "."},     // one dot leader
    {0x2025, ".."},    // two dot leader
    {0x2026, "..."},   // horizontal ellipsis
    {0x2027, "-"},     // hyphenation point
    {0x2028, " "},     // line separator
    {0x2029, " "},     // paragraph separator
    {0x202F, " "},     // narrow no-break space
    {0x2030, "%o"},    // per mille sign
    {0x2032, "'"},     // prime
    {0x2033, "\""},    // double prime
    {0x2035, "'"},     // reversed prime
    {0x2039, "<"},     // single left-pointing angle quotation mark
    {0x203A, ">"},     // single right-pointing angle quotation mark
    {0x2043, "-"},     // hyphen bullet
    {0x2044, "/"},     // fraction slash
    {0x205F, " "},     // medium mathematical space
    {0x2060, ""},      // word joiner
    {0x20AC, "EUR"},   // euro sign
    {0x2116, "No"},    // numero sign
    {0x2122, "TM"},    // trade mark sign
    {0x2126, "\xEA"},  // ohm sign
    {0x21D0, "<="},    // leftwards double arrow
    {0x21D2, "=>"},    // rightwards double arrow
    {0x21D4, "<=>"},   // left right double arrow
    {0x2208, "\xEE"},  // element of
    {0x2211, "\xE4"},  // n-ary summation
    {0x2212, "-"},     // minus sign
    {0x2215, "/"},     // division slash
    {0x2216, "\\"},    // set minus
    {0x2217, "*"},     // asterisk operator
    {0x2223, "|"},     // divides
    {0x2236, ":"},     // ratio
    {0x223C, "~"},     // tilde operator
    {0x2260, "!="},    // not equal to
    {0x2501, "\xC4"},  // box drawings heavy horizontal
    {0x2503, "\xB3"},  // box drawings heavy vertical
    {0x2504, "\xC4"},  // box drawings light triple dash horizontal
    {0x2505, "\xC4"},  // box drawings heavy triple dash horizontal
    {0x2506, "\xB3"},  // box drawings light triple dash vertical
    {0x2507, "\xB3"},  // box drawings heavy triple dash vertical
    {0x2508, "\xC4"},  // box drawings light quadruple dash horizontal
    {0x2509, "\xC4"},  // box drawings heavy quadruple dash horizontal
    {0x250A, "\xB3"},  // box drawings light quadruple dash vertical
    {0x250B, "\xB3"},  // box drawings heavy quadruple dash vertical
    {0x256D, "\xDA"},  // box drawings light arc down and right
    {0x256E, "\xBF"},  // box drawings light arc down and left
    {0x256F, "\xD9"},  // box drawings light arc up and left
    {0x2570, "\xC0"},  // box drawings light arc up and right
    {0x25AA, "\xFE"},  // black small square
    {0x25CF, "\x07"},  // black circle
    {0x25E6, "o"},     // white bullet
    {0x2713, "\xFB"},  // check mark
    {0x2714, "\xFB"},  // heavy check mark
    {0x2715, "x"},     // multiplication x
    {0x2716, "x"},     // heavy multiplication x
    {0x2717, "x"},     // ballot x
    {0xFB00, "ff"},    // latin small ligature ff
    {0xFB01, "fi"},    // latin small ligature fi
    {0xFB02, "fl"},    // latin small ligature fl
    {0xFB03, "ffi"},   // latin small ligature ffi
    {0xFB04, "ffl"},   // latin small ligature ffl
    {0xFEFF, ""},      // zero width no-break space
};

constexpr bool PlainFormsSorted() {
  for (std::size_t i = 1; i < std::size(kPlainForms); ++i) {
    if (!(kPlainForms[i - 1].codePoint < kPlainForms[i].codePoint))
      return false;
  }
  return true;
}
static_assert(PlainFormsSorted(), "plain forms out of order or twice");

constexpr const GlyphByte* FindGlyph(char32_t codePoint) {
  const auto* it =
      std::lower_bound(kGlyphBytes.begin(), kGlyphBytes.end(), codePoint,
                       [](const GlyphByte& entry, char32_t cp) { return entry.codePoint < cp; });
  return (it != kGlyphBytes.end() && it->codePoint == codePoint) ? it : nullptr;
}

constexpr const PlainForm* FindPlainForm(char32_t codePoint) {
  const auto* it =
      std::lower_bound(std::begin(kPlainForms), std::end(kPlainForms), codePoint,
                       [](const PlainForm& entry, char32_t cp) { return entry.codePoint < cp; });
  return (it != std::end(kPlainForms) && it->codePoint == codePoint) ? it : nullptr;
}

// A plain form is only for characters without a glyph, and made of no control byte.
constexpr bool PlainFormsHaveNoGlyph() {
  for (const PlainForm& entry : kPlainForms) {
    if (entry.codePoint < 0x80 || FindGlyph(entry.codePoint) != nullptr)
      return false;
    for (char c : entry.text) {
      if (static_cast<unsigned char>(c) < 0x20 && c != 0x07)
        return false;
    }
  }
  return true;
}
static_assert(PlainFormsHaveNoGlyph());

constexpr char32_t kCombiningFirst = 0x0300;
constexpr char32_t kCombiningLast = 0x036F;

}  // namespace

char32_t Cp437CodePoint(std::uint8_t c) {
  return kCp437[c];
}

std::string_view Cp437Glyph(std::uint8_t c) {
  const GlyphText& g = kGlyphTexts[c];
  return {g.bytes.data(), g.size};
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes)
    out += Cp437Glyph(static_cast<std::uint8_t>(b));
  return out;
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80)
      out += c;
    else
      out += Cp437Glyph(byte);
  }
  return out;
}

Cp437Text Cp437FromUnicode(char32_t codePoint) {
  if (codePoint < 0x80)
    return {ByteText(codePoint), Cp437Match::Exact};
  if (const GlyphByte* glyph = FindGlyph(codePoint))
    return {ByteText(glyph->byte), Cp437Match::Exact};
  if (const PlainForm* plain = FindPlainForm(codePoint))
    return {plain->text, Cp437Match::PlainForm};
  // The other combining marks leave their letter as it is.
  if (codePoint >= kCombiningFirst && codePoint <= kCombiningLast)
    return {std::string_view(), Cp437Match::PlainForm};
  return {"?", Cp437Match::Unknown};
}

}  // namespace mottario::platform
