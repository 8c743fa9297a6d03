#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant the code relies on, checked in builds without NDEBUG (the test build) and compiled
// out of optimised ones. A broken one stops the program at once, naming the file, the line and the
// condition: carrying on would act on a state the code never meant to reach.
#ifdef NDEBUG
#define VEMBLE_ASSERT(condition) static_cast<void>(sizeof((condition) ? true : false))
#else
#define VEMBLE_ASSERT(condition)      \
  ((condition) ? static_cast<void>(0) \
               : ::vemble::detail::assertionFailed(#condition, __FILE__, __LINE__))
#endif

namespace vemble::detail {

[[noreturn]] inline void assertionFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vemble::detail
