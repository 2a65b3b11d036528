// mottario-pack: writes compressed phrase files from text phrase files, and their text back.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "pack_lib.h"
#include "platform/host.h"
#include "platform/messages.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::unique_ptr<mottario::platform::Process> process =
      mottario::platform::MakeHostProcess();
  // The program's own catalogs: the tool's texts are among them.
  mottario::platform::CatalogMessages messages(*process, "mottario");
  return mottario::pack::RunPackTool(args, std::cout, std::cerr, messages);
}
