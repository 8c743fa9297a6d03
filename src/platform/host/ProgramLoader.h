#pragma once

#include <string>

namespace vemble::plat::host {

// The program library (libvemble-program.so) that the `vemble` executable loads once it knows it
// is the session's program: beside the executable in a build folder, in `fromBin` (relative to the
// executable's folder) when installed.
using ProgramEntry = int (*)(int argc, char** argv);
// The library's entry, or none with the reason in `error`.
ProgramEntry loadProgram(const std::string& fromBin, std::string& error);

}  // namespace vemble::plat::host
