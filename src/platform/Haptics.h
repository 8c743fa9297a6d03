#pragma once

namespace vemble::plat {

// The trackpad's haptic feedback. [main]
struct Haptics {
  virtual ~Haptics() = default;
  // Performs the "alignment" pattern now.
  virtual void alignment() = 0;
};

}  // namespace vemble::plat
