#pragma once

namespace vemble {

// The keys that act on the hovered item while a pie is open.
enum class PieKey { next, previous, select, quit, hide, pin, keep, close, minimize };

}  // namespace vemble
