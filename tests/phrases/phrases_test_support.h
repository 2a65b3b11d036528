// A phrase source on the fake host with its phrase file in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compressed/bit_file.h"
#include "compressed/char_coder.h"
#include "compressed/coder_helpers.h"
#include "phrases/line_source.h"
#include "phrases/phrase_reader.h"
#include "phrases/phrase_types.h"
#include "phrases/text_decoding.h"
#include "phrases/text_source.h"
#include "platform_testing/fake_host.h"

namespace mottario::phrases::test {

inline constexpr std::size_t kLargeHeap = 1u << 24;

struct PhraseRun {
  explicit PhraseRun(std::size_t heapBudget = kLargeHeap)
      : host(heapBudget), indexName(dir.File("FRASI.USS")) {}

  // A text phrase file of these bytes becomes the phrase source, its read buffer taken now.
  void UseText(std::string_view bytes, std::string_view name = "FRASI.TXT") {
    dir.Write(name, bytes);
    UseTextFile(dir.File(name));
  }
  // The text phrase file under this name, whether it exists or not.
  void UseTextFile(const std::string& name) {
    source = {};
    source = TextPhraseSource(host.files, host.heap, name);
  }
  TextSource& Text() { return static_cast<TextSource&>(*source.lines); }

  // A compressed phrase file of these bytes becomes the phrase source.
  void UseCompressed(std::string_view bytes, std::string_view name = "FRASI.CMP") {
    dir.Write(name, bytes);
    UseCompressedFile(dir.File(name));
  }
  void UseCompressedFile(const std::string& name) {
    source = {};
    source = CompressedPhraseSource(host.files, host.heap, name);
  }

  // A compressed phrase file coded by the coder's own encoder in the method given: each line
  // followed by a carriage return.
  void UseCompressedLines(const std::vector<std::string>& lines, std::uint8_t method,
                          std::string_view name = "FRASI.CMP") {
    UseCompressed("", name);
    std::string chars;
    for (const std::string& line : lines)
      chars += line + '\r';
    compressed::CharCoder writer(host.files, host.heap);
    testing::PackChars(writer, dir.File(name), chars, method);
  }

  testing::TempDir dir;
  testing::FakeHost host;
  std::string indexName;
  PhraseSource source;
};

using Phrase = std::vector<std::string>;

// The phrase's lines, a text phrase's author back at the end of its last line.
inline Phrase Lines(const PhraseBuffer& buffer) {
  Phrase lines;
  for (std::size_t i = 0; i < static_cast<std::size_t>(buffer.count); ++i)
    lines.push_back(buffer.lines[i].Str());
  if (!lines.empty() && !buffer.authorApart)
    lines.back() += buffer.author;
  return lines;
}

// Every phrase of the source from its start, as the index build and the compressed
// positioning read them.
inline std::vector<Phrase> ReadAllPhrases(PhraseSource& source) {
  std::vector<Phrase> phrases;
  OpenSource(source);
  PhraseBuffer buffer;
  while (PhraseFollows(source)) {
    const bool follows = ReadPhrase(source, buffer);
    EXPECT_EQ(follows, PhraseFollows(source)) << "after phrase " << phrases.size() + 1;
    phrases.push_back(Lines(buffer));
  }
  return phrases;
}

// The text reading rules over the whole file in memory, as the packer reads a file: the
// encoding from the first kEncodingHead bytes, a byte-order mark skipped, each line up to its
// CR, LF or CR LF decoded whole by DecodeTextLine. Where the next line starts, where the last
// one started, and what of it is kept.
struct ModelReader {
  explicit ModelReader(const std::string& fileBytes) : bytes(fileBytes) {
    const auto all = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const auto head = all.first(std::min(all.size(), kEncodingHead));
    encoding = DetectTextEncoding(head, head.size() == all.size());
    pos = ByteOrderMarkLength(head);
  }

  const std::string& bytes;
  TextEncoding encoding = TextEncoding::Cp437;
  std::size_t pos = 0;
  std::size_t lineStart = 0;

  bool AtEnd() const { return pos >= bytes.size() || bytes[pos] == '\x1A'; }
  std::string ReadLine() {
    lineStart = pos;
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n' && bytes[pos] != '\x1A')
      ++pos;
    std::string line;
    DecodeTextLine(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + lineStart, pos - lineStart),
        encoding, line);
    if (pos < bytes.size() && bytes[pos] == '\n') {
      ++pos;
    } else if (pos < bytes.size() && bytes[pos] == '\r') {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n')
        ++pos;
    }
    return line;
  }
};

inline std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

}  // namespace mottario::phrases::test
