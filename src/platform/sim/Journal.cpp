/*
 * Builds each effect from the clock, the thread name and the caller's words, shows it to the
 * checkers registered for its family and verb, then appends it to the list that the queries scan.
 * Checkers therefore see the list without the effect in question. Counting, listing and finding
 * share one matching rule; rendering writes the whole list, one effect a line.
 */
#include "platform/sim/Journal.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vemble::plat::sim {

namespace {
// An empty argsPart is found at position 0 of any text, so it restricts nothing.
bool matches(const Effect& e, const Journal::Pattern& p) {
  return e.family == p.family && (p.verb.empty() || e.verb == p.verb) &&
         e.args.find(p.argsPart) != std::string::npos;
}
}  // namespace

void Journal::record(std::string family, std::string verb, std::string args) {
  Effect e{now ? now() : 0.0, threadName ? threadName() : std::string(), std::move(family),
           std::move(verb), std::move(args)};
  for (size_t i = 0; i < checks_.size(); ++i) {
    const auto& c = checks_[i];
    if (c.family != e.family || (!c.verb.empty() && c.verb != e.verb)) continue;
    struct Checking {
      int& n;
      // Done in a destructor so the count falls back even when the checker or `broken` throws.
      ~Checking() { --n; }
    } checking{++checking_};
    std::string what = c.fn(e);
    if (what.empty()) continue;
    std::string message = "broken invariant at " + e.family + "." + e.verb + " \"" + e.args +
                          "\" on thread '" + e.thread + "': " + what;
    if (!broken) {
      std::fprintf(stderr, "%s\n", message.c_str());
      std::abort();
    }
    // If `broken` returns, the remaining checkers still run and the effect is recorded; if it
    // throws, the effect is left out.
    broken(std::move(message));
  }
  effects_.push_back(std::move(e));
}

void Journal::beforeEffect(std::string family, std::string verb, Checker fn) {
  checks_.push_back({std::move(family), std::move(verb), std::move(fn)});
}

size_t Journal::countOf(const Pattern& p) const {
  size_t n = 0;
  for (auto& e : effects_) n += matches(e, p);
  return n;
}

std::vector<Effect> Journal::matching(const Pattern& p) const {
  std::vector<Effect> out;
  for (auto& e : effects_)
    if (matches(e, p)) out.push_back(e);
  return out;
}

size_t Journal::find(const Pattern& p, size_t from) const {
  for (size_t i = from; i < effects_.size(); ++i)
    if (matches(effects_[i], p)) return i;
  return std::string::npos;
}

std::string Journal::render() const {
  std::ostringstream os;
  for (auto& e : effects_)
    os << e.time << " [" << e.thread << "] " << e.family << "." << e.verb << " " << e.args << "\n";
  return os.str();
}

}  // namespace vemble::plat::sim
