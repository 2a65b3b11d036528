// Writes the benchmarks' phrase file: make_sayings FILE [SAYINGS]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sayings.h"

// Builds the whole text in memory before opening the output, then writes it in binary so that the
// CR LF pairs and code page 437 bytes reach the file unchanged.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_sayings FILE [SAYINGS]\n");
    return 2;
  }
  const int sayings = argc > 2 ? std::atoi(argv[2]) : mottario::bench::kBenchSayings;
  const std::string text = mottario::bench::MakeSayingsFile(sayings);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return out ? 0 : 1;
}
