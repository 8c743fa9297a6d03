// vemble: the executable. One program runs per login session: a second start hands its URLs (or a
// reopen) to the running one and exits. That hand-off is all this executable does by itself; it
// links no Qt, X or settings code, so a command costs little more than a process start and one
// call on the bus. The program itself (ProgramMain.cpp) is a library it loads only when no other
// program runs.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/CommandLine.h"
#include "platform/host/UrlHandoffClient.h"

using namespace vemble;

namespace {

// The program library: beside the executable in a build folder, under lib/vemble when installed.
void* loadProgram(std::string& error) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (const std::filesystem::path& candidate :
       {dir / "libvemble-program.so", dir / VEMBLE_PROGRAM_FROM_BIN / "libvemble-program.so"}) {
    if (!std::filesystem::exists(candidate, ec)) continue;
    if (void* lib = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
    const char* why = ::dlerror();
    error = why ? why : candidate.string();
    return nullptr;
  }
  error = "libvemble-program.so is neither beside " + dir.string() + "/vemble nor in " +
          (dir / VEMBLE_PROGRAM_FROM_BIN).lexically_normal().string();
  return nullptr;
}

}  // namespace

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
  void* program = loadProgram(error);
  auto* run = program
                  ? reinterpret_cast<int (*)(int, char**)>(::dlsym(program, "vemble_program_main"))
                  : nullptr;
  if (!run) {
    std::fprintf(stderr, "vemble: cannot load the program: %s\n", error.c_str());
    return 1;
  }
  return run(argc, argv);
}
