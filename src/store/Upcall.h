#pragma once

#include <utility>

#include "base/Assert.h"

namespace vemble {

// A call from a subsystem into one above it in the build's order. The lower subsystem declares
// the call and makes it; the shell connects it once at start (connectSubsystems in
// app/Connections.h), so the lower one never includes the higher one's headers. The connected
// function reaches its service through shared() as a direct call would. Calling one that nobody
// connected is a fault of the program's start, unless it was declared with a fallback: a call
// whose service may be absent (a program without covers) does what the fallback says.
template <class Signature>
class Upcall;

template <class R, class... Args>
class Upcall<R(Args...)> {
 public:
  using Function = R (*)(Args...);

  constexpr Upcall() = default;
  constexpr explicit Upcall(Function fallback) : f_(fallback) {}

  void connect(Function f) { f_ = f; }
  R operator()(Args... args) const {
    VEMBLE_ASSERT(f_ != nullptr);
    return f_(std::forward<Args>(args)...);
  }

 private:
  Function f_ = nullptr;
};

}  // namespace vemble
