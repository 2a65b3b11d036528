// mottario-pack: writes compressed phrase files from text phrase files, and their text back.
#include <iostream>
#include <string>
#include <vector>

#include "pack_lib.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return mottario::pack::RunPackTool(args, std::cout, std::cerr);
}
