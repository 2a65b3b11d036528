/*
 * Builds the host platform and runs ProgramMain on the arguments that follow argv[0].
 */
#include <string_view>
#include <vector>

#include "app/run_sequence.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  mottario::platform::HostPlatform host;
  std::vector<std::string_view> params(argv + 1, argv + argc);
  mottario::app::ProgramMain(host.Get(), params);
}
