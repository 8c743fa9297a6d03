#pragma once

#include <cstdint>

namespace vemble {

// A process identifier as the kernel gives it.
using Pid = int32_t;
// The window server's window number; 0 is never a window.
using WindowID = uint32_t;
// The window server's display number ("NSScreenNumber").
using DisplayID = uint32_t;
// A Space (virtual desktop) identifier.
using SpaceID = uint64_t;

}  // namespace vemble
