/*
 * Finds the program library from the running executable's own location and returns the address of
 * its entry function.
 */
#include "platform/host/ProgramLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace vemble::plat::host {

ProgramEntry loadProgram(const std::string& fromBin, std::string& error) {
  std::error_code ec;
  const std::filesystem::path dir =
      std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const std::filesystem::path candidates[] = {dir / "libvemble-program.so",
                                              dir / fromBin / "libvemble-program.so"};
  // The first candidate that exists decides: if it cannot be loaded or lacks the entry, the search
  // ends with that reason instead of hiding it behind the next one. The handle stays open on
  // success, since closing it could unmap the returned function.
  for (const std::filesystem::path& candidate : candidates) {
    if (!std::filesystem::exists(candidate, ec)) continue;
    void* lib = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = lib ? ::dlsym(lib, "vemble_program_main") : nullptr;
    if (entry) return reinterpret_cast<ProgramEntry>(entry);
    const char* why = ::dlerror();
    error = why ? why : candidate.string();
    return nullptr;
  }
  error = "libvemble-program.so is neither in " + dir.string() + " nor in " +
          (dir / fromBin).lexically_normal().string();
  return nullptr;
}

}  // namespace vemble::plat::host
