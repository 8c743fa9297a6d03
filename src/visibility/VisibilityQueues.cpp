// The per-process Accessibility queues, the gate their moves pass, and the one-call read of a
// window's state.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/WindowOrder.h"

namespace vemble {

namespace {

// Read in this order, in one call.
constexpr std::array<std::string_view, 5> kStateAttributes = {
    plat::ax::kPosition, plat::ax::kSize, plat::ax::kMinimized, plat::ax::kFullScreen,
    plat::ax::kTitle};

}  // namespace

// The queue is created on first use and kept for the process. Being serial, it runs one
// application's jobs in order, and an application that answers slowly holds up its own queue
// rather than those of others.
std::shared_ptr<plat::Queue> WindowVisibility::axQueue(Pid pid) {
  auto& queue = axQueues_[pid];
  if (!queue)
    queue =
        plat::dispatch().serial("com.vemble.ax." + std::to_string(pid), plat::Qos::UserInteractive);
  return queue;
}

// The test of closed_ and the entry into inside_ share one lock. Otherwise close() could finish
// its wait between the two and miss this move. A true result must be paired with leave(); a false
// one must not.
bool WindowVisibility::MoveGate::enter() {
  plat::LockGuard guard(lock_);
  if (closed_) return false;
  inside_.enter();
  return true;
}

void WindowVisibility::MoveGate::leave() {
  inside_.leave();
}

// Shuts the gate first and then waits for the moves already inside. The wait happens outside the
// lock, so a late enter() is refused at once instead of blocking. The deadline is a point in time,
// not a duration, and the gate stays closed even if it passes.
bool WindowVisibility::MoveGate::close(double deadline) {
  {
    plat::LockGuard guard(lock_);
    closed_ = true;
  }
  return inside_.waitUntil(deadline);
}

namespace {
std::optional<WindowVisibility::WindowState> stateFrom(
    const plat::AX<std::vector<plat::AXValue>>& answer) {
  // Values are matched to attributes by position, so an answer of another length is rejected
  // whole. A single value of an unexpected type just leaves its field as it was.
  if (!answer.ok() || answer.value.size() != kStateAttributes.size()) return std::nullopt;
  const auto& v = answer.value;
  WindowVisibility::WindowState state;
  const Point* origin = std::get_if<Point>(&v[0]);
  const Size* size = std::get_if<Size>(&v[1]);
  if (origin && size) state.frame = Rect::of(*origin, *size);
  if (const bool* b = std::get_if<bool>(&v[2])) state.minimized = *b;
  if (const bool* b = std::get_if<bool>(&v[3])) state.fullScreen = *b;
  if (const std::string* s = std::get_if<std::string>(&v[4])) state.title = *s;
  return state;
}
}  // namespace

std::optional<WindowVisibility::WindowState> WindowVisibility::readState(
    const plat::AXElement& element) {
  return stateFrom(plat::accessibility().copyMany(element, kStateAttributes));
}

BatchCore::States WindowVisibility::readStates(const std::vector<WindowEntry>& windows) {
  std::vector<WindowID> ids;
  std::vector<plat::AXElement> elements;
  ids.reserve(windows.size());
  elements.reserve(windows.size());
  for (const WindowEntry& w : windows) {
    ids.push_back(w.id);
    elements.push_back(w.element);
  }
  return readStates(ids, elements);
}

// Pairs ids and answers by index, then sorts keys that carry both the window and the index. For
// ids 7, 4, 7 the result takes window 4 from answer 1 and window 7 from answer 2. A failed answer
// gets no key, so if answer 2 fails, window 7 falls back to answer 0.
BatchCore::States WindowVisibility::readStates(const std::vector<WindowID>& ids,
                                               const std::vector<plat::AXElement>& elements) {
  auto answers = plat::accessibility().copyManyEach(elements, kStateAttributes);
  // The answers by window; of a window listed twice the last answer counts.
  const size_t n = std::min(ids.size(), answers.size());
  std::vector<std::optional<WindowState>> read(n);
  std::vector<uint64_t> keys, scratch;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if ((read[i] = stateFrom(answers[i])))
      keys.push_back(WindowOrder::key(ids[i], static_cast<uint32_t>(i)));
  WindowOrder::sortByWindow(keys, scratch);
  BatchCore::States out;
  out.reserve(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    // Equal windows are neighbours after the sort, so skipping while the next key has the same
    // window leaves the last of each run.
    if (k + 1 < keys.size() && WindowOrder::window(keys[k + 1]) == WindowOrder::window(keys[k]))
      continue;
    out.emplace_back(WindowOrder::window(keys[k]), std::move(*read[WindowOrder::low(keys[k])]));
  }
  return out;
}

}  // namespace vemble
