#pragma once

#include <memory>

namespace vemble {

// The token by which work that may outlive its owner (a delayed entry, an observer, a late answer)
// learns whether the owner is still there: the owner holds a Lifetime, the work holds the weak_ptr
// it converts to. Ended first thing in the owner's destructor (and at the latest in its own), so
// that work which locked the flag just before sees it false.
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }

  operator std::weak_ptr<bool>() const { return flag_; }  // NOLINT: what the work holds
  void end() { *flag_ = false; }

 private:
  std::shared_ptr<bool> flag_ = std::make_shared<bool>(true);
};

}  // namespace vemble
