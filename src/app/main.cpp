#include <string_view>
#include <vector>

#include "app/run_sequence.h"
#include "platform/host.h"
#include "platform/services.h"

int main(int argc, char** argv) {
  mottario::platform::HostPlatform host;
  std::vector<std::string_view> params(argv + 1, argv + argc);
  const int status = mottario::app::ProgramMain(host.Get(), params);
  // The one end of the program: the console finished, the terminal given back.
  mottario::platform::EndProgram(host.Get(), status);
}
