// vemble: the executable. One program runs per login session: a second start hands its URLs (or a
// reopen) to the running one and exits. That hand-off is all this executable does by itself; it
// links no Qt, X or settings code, so a command costs little more than a process start and one
// call on the bus. The program itself (ProgramMain.cpp) is a library it loads only when no other
// program runs.
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/host/ProgramLoader.h"
#include "platform/host/UrlHandoffClient.h"

using namespace vemble;

int main(int argc, char** argv) {
  // --help, --version and mistakes are answered before anything starts.
  const CommandLine command = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
  if (command.action != CommandLine::Action::Run) return command.answer();

  const auto early = plat::host::EarlyHandoff::handOff(command.urls);
  if (early.outcome == plat::host::EarlyHandoff::Outcome::Handed) return 0;
  if (early.outcome == plat::host::EarlyHandoff::Outcome::Failed) {
    std::fprintf(stderr, "vemble: the running Vemble did not answer: %s\n", early.error.c_str());
    return 1;
  }

  std::string error;
  plat::host::ProgramEntry run = plat::host::loadProgram(VEMBLE_PROGRAM_FROM_BIN, error);
  if (!run) {
    std::fprintf(stderr, "vemble: cannot load the program: %s\n", error.c_str());
    return 1;
  }
  return run(argc, argv);
}
