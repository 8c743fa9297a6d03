#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vemble::plat::sim {

// One externally visible effect of the program or the desktop.
struct Effect {
  double time = 0;     // media seconds
  std::string thread;  // the thread that caused it
  std::string family;  // "ax", "ws", "apps", "defaults", "notes", "log", "proc", "signal", ...
  std::string verb;    // "set", "perform", "hide", "post", ...
  std::string args;    // the arguments, rendered
};

// The world's record of effects, in order. Checkers run at the instant of an effect, before it is
// applied (the write-ahead checker reads the defaults there).
class Journal {
 public:
  // Returns what is broken, or an empty text when the invariant holds. A broken invariant is a
  // fault of the program, reported like a deadlock.
  using Checker = std::function<std::string(const Effect&)>;

  void record(std::string family, std::string verb, std::string args = {});
  const std::vector<Effect>& all() const { return effects_; }
  void clear() { effects_.clear(); }
  // Runs fn before every effect of that family and verb ("" matches any verb).
  void beforeEffect(std::string family, std::string verb, Checker fn);
  // True while a checker runs (on the thread that makes the effect).
  bool checking() const { return checking_ > 0; }

  // Matching: an effect matches a pattern when family and verb are equal and args contains
  // argsPart.
  struct Pattern {
    std::string family, verb, argsPart;
  };
  size_t countOf(const Pattern& p) const;
  std::vector<Effect> matching(const Pattern& p) const;
  // Index of the first match at or after `from`, or npos.
  size_t find(const Pattern& p, size_t from = 0) const;
  std::string render() const;

  // Set by the world: the clock, the current thread's name, and where broken invariants go.
  std::function<double()> now;
  std::function<std::string()> threadName;
  std::function<void(std::string message)> broken;

 private:
  struct Check {
    std::string family, verb;
    Checker fn;
  };
  std::vector<Effect> effects_;
  std::vector<Check> checks_;
  int checking_ = 0;
};

}  // namespace vemble::plat::sim
