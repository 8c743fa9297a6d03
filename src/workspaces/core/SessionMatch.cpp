/*
 * Pairs windows recorded earlier with the windows that are live now, and answers in indices into
 * the two lists. restorePairs first tries orderPairs, which trusts the order of window numbers
 * unless a unique title contradicts it, and falls back to match, which runs the passes of Matcher
 * from strong evidence to weak. The JSON coders store the prints and process stamps. sameOwner and
 * quitBurst stand apart: one checks who owns a reused window number, the other picks the closes
 * that belong together.
 */
#include "workspaces/core/SessionMatch.h"
#include "base/Json.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <tuple>

namespace vemble {

bool operator==(const WindowPrint& a, const WindowPrint& b) {
  // Standardized first, so that two spellings of the same rectangle compare equal.
  Rect ra = a.frame.standardized(), rb = b.frame.standardized();
  return a.bundleID == b.bundleID && a.title == b.title && ra == rb;
}

void json::Coder<WindowPrint>::write(Writer& out, const WindowPrint& p) {
  ObjectWriter(out).set("bundleID", p.bundleID).set("title", p.title).set("frame", p.frame).done();
}

WindowPrint json::Coder<WindowPrint>::decode(const Json& j) {
  ObjectReader r(j);
  // The values are placed by position, so their order here has to follow the fields of
  // WindowPrint.
  return {r.required<std::string>("bundleID"), r.required<std::string>("title"),
          r.required<Rect>("frame")};
}

void json::Coder<ProcessStamp>::write(Writer& out, const ProcessStamp& p) {
  ObjectWriter(out)
      .set("pid", p.pid)
      .set("startSec", p.startSec)
      .set("startUsec", p.startUsec)
      .done();
}

ProcessStamp json::Coder<ProcessStamp>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Pid>("pid"), r.required<uint64_t>("startSec"),
          r.required<uint64_t>("startUsec")};
}

namespace SessionMatch {

namespace {

constexpr double kTolerance = 8;

// The differences between two frames in position and size. The distance stays a sum of squares
// because it only ranks candidates: a shift of 3 and 4 points gives 25.
struct Delta {
  double dx, dy, dw, dh;
  double distance() const { return dx * dx + dy * dy + dw * dw + dh * dh; }
  bool within(double t) const {
    return std::fabs(dx) <= t && std::fabs(dy) <= t && std::fabs(dw) <= t && std::fabs(dh) <= t;
  }
  bool sizeWithin(double t) const { return std::fabs(dw) <= t && std::fabs(dh) <= t; }
};

Delta delta(const Rect& a, const Rect& b) {
  return {a.minX() - b.minX(), a.minY() - b.minY(), a.width() - b.width(), a.height() - b.height()};
}

// Holds the state that the passes share: a taken flag for each window on both sides and the pairs
// made so far. The flags are not reset, so one Matcher serves one run, and since it keeps
// references, both lists must outlive it.
class Matcher {
 public:
  Matcher(const std::vector<WindowPrint>& saved, const std::vector<WindowPrint>& live)
      : saved_(saved), live_(live), savedTaken_(saved.size()), liveTaken_(live.size()) {}

  // Each pass sees only the windows that the earlier ones left free, so reordering the passes
  // changes the result. A window that moved far but kept its title is paired before its old place
  // can attract another.
  std::vector<Pair> run() {
    greedyPass(Rule::title, [&](size_t s, size_t l) {
      return !saved_[s].title.empty() && saved_[s].title == live_[l].title;
    });
    greedyPass(Rule::frame, [&](size_t s, size_t l) {
      return delta(saved_[s].frame, live_[l].frame).within(kTolerance);
    });
    sizePass();
    onlyOnePass();
    return pairs_;
  }

 private:
  bool sameApp(size_t s, size_t l) const { return saved_[s].bundleID == live_[l].bundleID; }

  void take(size_t s, size_t l, Rule rule) {
    savedTaken_[s] = liveTaken_[l] = true;
    pairs_.push_back({static_cast<int>(s), static_cast<int>(l), rule});
  }

  // Candidates of the same application that pass `fits`, nearest frames first; each becomes a
  // pair when both sides are still free.
  template <class Fits>
  void greedyPass(Rule rule, Fits fits) {
    struct Candidate {
      double distance;
      size_t s, l;
    };
    std::vector<Candidate> candidates;
    for (size_t s = 0; s < saved_.size(); ++s) {
      if (savedTaken_[s]) continue;
      for (size_t l = 0; l < live_.size(); ++l) {
        if (liveTaken_[l] || !sameApp(s, l) || !fits(s, l)) continue;
        candidates.push_back({delta(saved_[s].frame, live_[l].frame).distance(), s, l});
      }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      // The indices break ties in distance, which makes the result the same on every run although
      // std::sort is not stable.
      return std::tie(a.distance, a.s, a.l) < std::tie(b.distance, b.s, b.l);
    });
    // A window can stand in several candidates, so both flags are tested again here. When two
    // saved windows share a title with one live window, the nearer gets it and the other stays
    // free for later passes.
    for (const Candidate& c : candidates)
      if (!savedTaken_[c.s] && !liveTaken_[c.l]) take(c.s, c.l, rule);
  }

  // A size pair must be unique both ways among the windows free when the pass begins.
  void sizePass() {
    std::vector<size_t> freeSaved = freeOf(savedTaken_), freeLive = freeOf(liveTaken_);
    // A saved frame without width says nothing about size, so it neither looks for a partner nor
    // counts as a claimant.
    auto sized = [&](size_t s) { return saved_[s].frame.width() > 0; };
    for (size_t s : freeSaved) {
      std::vector<size_t> candidates;
      for (size_t l : freeLive)
        if (sameApp(s, l) && sized(s) &&
            delta(saved_[s].frame, live_[l].frame).sizeWithin(kTolerance))
          candidates.push_back(l);
      if (candidates.size() != 1 || liveTaken_[candidates.front()]) continue;
      size_t l = candidates.front();
      // Counts the saved windows that fit this live one, the reverse of the test above. Saved
      // widths of 100 and 112 with equal heights both fit a live width of 106, so there are two
      // claimants and no pair is made.
      size_t claimants = 0;
      for (size_t other : freeSaved)
        if (sameApp(other, l) && sized(other) &&
            delta(saved_[other].frame, live_[l].frame).sizeWithin(kTolerance))
          ++claimants;
      if (claimants == 1) take(s, l, Rule::size);
    }
  }

  void onlyOnePass() {
    // For each application, the free saved indices come first and the free live ones second. Two
    // or more on either side leave the choice open, and those windows stay unpaired.
    std::map<std::string, std::pair<std::vector<size_t>, std::vector<size_t>>> byApp;
    for (size_t s : freeOf(savedTaken_)) byApp[saved_[s].bundleID].first.push_back(s);
    for (size_t l : freeOf(liveTaken_)) byApp[live_[l].bundleID].second.push_back(l);
    for (const auto& [app, sides] : byApp)
      if (sides.first.size() == 1 && sides.second.size() == 1)
        take(sides.first.front(), sides.second.front(), Rule::onlyOne);
  }

  static std::vector<size_t> freeOf(const std::vector<bool>& taken) {
    std::vector<size_t> out;
    for (size_t i = 0; i < taken.size(); ++i)
      if (!taken[i]) out.push_back(i);
    return out;
  }

  const std::vector<WindowPrint>& saved_;
  const std::vector<WindowPrint>& live_;
  std::vector<bool> savedTaken_, liveTaken_;
  std::vector<Pair> pairs_;
};

// Indices 0…n−1 in ascending order of key(i), equal keys in index order.
template <class Key>
std::vector<int> sortedIndices(size_t n, Key key) {
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  return order;
}

}  // namespace

// Looks the number up among the known rules, so an unknown stored value gives none and not an
// invalid Rule.
std::optional<Rule> rule(int raw) {
  for (Rule r : allRules)
    if (static_cast<int>(r) == raw) return r;
  return std::nullopt;
}

std::string_view name(Rule rule) {
  switch (rule) {
    case Rule::title:
      return "title";
    case Rule::frame:
      return "frame";
    case Rule::onlyOne:
      return "only one";
    case Rule::size:
      return "size";
  }
  return {};
}

std::vector<Pair> match(const std::vector<WindowPrint>& saved,
                        const std::vector<WindowPrint>& live) {
  return Matcher(saved, live).run();
}

std::optional<std::map<int, int>> orderPairs(const std::vector<SavedTitle>& saved,
                                             const std::vector<LiveTitle>& live) {
  // A single window has no order to compare, and unequal counts mean that a window was added or
  // lost, which would shift every later pair.
  if (saved.size() < 2 || live.size() != saved.size()) return std::nullopt;
  // One missing number leaves that window's place in the order unknown, so the whole method is
  // given up.
  for (const SavedTitle& s : saved)
    if (!s.id) return std::nullopt;

  std::vector<int> savedOrder = sortedIndices(saved.size(), [&](int i) { return *saved[i].id; });
  std::vector<int> liveOrder = sortedIndices(live.size(), [&](int i) { return live[i].id; });
  std::map<int, int> pairs;
  // The window with the k-th lowest number on one side goes with the k-th lowest on the other.
  // Saved numbers 30, 10 and live numbers 7, 9 give 0 → 1 and 1 → 0.
  for (size_t k = 0; k < savedOrder.size(); ++k) pairs[savedOrder[k]] = liveOrder[k];

  // A title that exactly one window holds on each side must sit on the pair the order gave.
  for (const auto& [s, l] : pairs) {
    const std::string& title = saved[s].title;
    if (title.empty()) continue;
    auto onSaved = std::count_if(saved.begin(), saved.end(),
                                 [&](const SavedTitle& w) { return w.title == title; });
    std::vector<int> holders;
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i].title == title) holders.push_back(static_cast<int>(i));
    // One contradiction discards all pairs, because a wrong place in the order puts the others in
    // doubt too. A title that is repeated on either side, or that no live window has, proves
    // nothing and passes.
    if (onSaved == 1 && holders.size() == 1 && holders.front() != l) return std::nullopt;
  }
  return pairs;
}

std::optional<std::map<int, int>> restorePairs(const std::vector<SavedPrint>& saved,
                                               const std::vector<PrintedWindow>& live) {
  if (saved.size() < 2 || live.size() != saved.size()) return std::nullopt;
  std::vector<SavedTitle> savedTitles;
  std::vector<LiveTitle> liveTitles;
  std::vector<WindowPrint> savedPrints, livePrints;
  for (const SavedPrint& s : saved) {
    savedTitles.push_back({s.id, s.print.title});
    savedPrints.push_back(s.print);
  }
  for (const auto& [id, print] : live) {
    liveTitles.push_back({id, print.title});
    livePrints.push_back(print);
  }
  // An empty map can still come from the fallback below; it means that the counts fit but nothing
  // matched, while none means that no pairing was tried.
  if (auto byOrder = orderPairs(savedTitles, liveTitles)) return byOrder;
  std::map<int, int> pairs;
  for (const Pair& p : match(savedPrints, livePrints)) pairs[p.saved] = p.live;
  return pairs;
}

bool sameOwner(const std::optional<WindowOwner>& saved, const std::optional<WindowOwner>& live) {
  if (!saved) return true;
  if (!live || live->bundleID != saved->bundleID) return false;
  // An owner saved without its process is judged by the application alone.
  if (!saved->process) return true;
  return live->process == saved->process;
}

// Splits the closes by age, then walks the earlier ones from the newest back until a gap is too
// long. With now 100, keep 30 and times 80, 90, 93, 99.95, the last is recent, 93 starts the
// burst, 90 joins at a gap of 3, and 80 ends it at a gap of 10; the answer is 1, 2, 3.
std::vector<int> quitBurst(const std::vector<double>& times, double now, double keep) {
  constexpr double kRecent = 0.1, kGap = 4.0;
  std::vector<int> recent, earlier;
  for (size_t i = 0; i < times.size(); ++i) {
    double age = now - times[i];
    if (age < kRecent)
      recent.push_back(static_cast<int>(i));
    else if (age <= keep)
      earlier.push_back(static_cast<int>(i));
  }
  std::stable_sort(earlier.begin(), earlier.end(),
                   [&](int a, int b) { return times[a] > times[b]; });
  std::vector<int> taken;
  for (int j : earlier) {
    // The gap is measured from the close taken last, so a burst may run longer than 4 s in total.
    // The newest earlier close is taken without a gap test.
    if (!taken.empty() && times[taken.back()] - times[j] >= kGap) break;
    taken.push_back(j);
  }
  // The walk collected indices by time; sorting puts them back in list order before the recent
  // ones follow.
  std::sort(taken.begin(), taken.end());
  taken.insert(taken.end(), recent.begin(), recent.end());
  return taken;
}

}  // namespace SessionMatch

}  // namespace vemble
