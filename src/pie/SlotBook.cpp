// The slot book over the defaults: loading, laying out builds, moves and saving.
#include "pie/SlotBook.h"

#include <set>

#include "base/Uuid.h"
#include "base/Value.h"
#include "pie/core/PieGeometry.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "workspaces/PracticeBuilds.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

// The lists are gathered in a local and moved into orders_ only at the end, so one entry that is
// not an array of strings leaves the whole book empty, not half loaded.
SlotBook::SlotBook() {
  auto stored = plat::defaults().get(kKey);
  const Dict* dict = stored ? asDict(*stored) : nullptr;
  if (!dict) return;
  SlotOrder::Orders loaded;
  for (const DictEntry& entry : *dict) {
    auto keys = asStringArray(entry.value);
    if (!keys) return;
    loaded.emplace(entry.key, std::move(*keys));
  }
  orders_ = std::move(loaded);
}

// When the content has its own onReorder, the ring keeps the order it came in and the book neither
// reads nor records anything for that context.
std::vector<PieItem> SlotBook::assign(const PieContent& content) {
  std::vector<PieItem> ring = SlotOrder::unique(content.items);
  // The min keeps the end iterator inside the list: five gap items give three, two give two.
  std::vector<PieItem> gap(content.gap.begin(),
                           content.gap.begin() + static_cast<long>(std::min<size_t>(
                                                     content.gap.size(), PieDims::kMaxGap)));
  std::vector<PieItem> out;
  if (content.onReorder) {
    out = std::move(ring);
  } else {
    std::vector<std::string> keys;
    for (const PieItem& item : ring) keys.push_back(item.key);
    auto found = orders_.find(content.context);
    SlotOrder::Laid laid =
        SlotOrder::lay(found == orders_.end() ? std::vector<std::string>{} : found->second, keys);
    // Both results are kept for a later move(): the remembered list is what it edits, the shown
    // list is what its indices refer to. Nothing is written to the defaults here.
    orders_[content.context] = laid.remembered;
    shown_[content.context] = laid.shown;
    std::map<std::string, const PieItem*> byKey;
    // The map points into ring, which must stay unchanged until the copies below are made. at()
    // throws on an unknown key, so the shown list may hold only keys of this ring.
    for (const PieItem& item : ring) byKey.emplace(item.key, &item);
    for (const std::string& key : laid.shown) out.push_back(*byKey.at(key));
  }
  out.insert(out.end(), gap.begin(), gap.end());
  return out;
}

// A context that was never laid out or loaded is ignored, and a move that yields no new list is
// not saved.
void SlotBook::move(const std::string& context, int from, int to) {
  auto list = orders_.find(context);
  if (list == orders_.end()) return;
  auto shown = shown_.find(context);
  auto moved = SlotOrder::move(
      list->second, shown == shown_.end() ? std::vector<std::string>{} : shown->second, from, to);
  if (!moved) return;
  list->second = std::move(*moved);
  save();
}

void SlotBook::save() {
  std::set<std::string> live;
  for (const Workspace& w : WorkspaceManager::shared().workspaces()) live.insert(w.id.string());
  // The filtering applies to the stored copy only; orders_ keeps its other contexts for the rest
  // of the run. The new dictionary replaces the whole stored value.
  SlotOrder::Orders kept = SlotOrder::storable(orders_, live, practiceBundleIDs());
  Dict dict;
  for (const auto& [context, keys] : kept) {
    Array list;
    for (const std::string& key : keys) list.emplace_back(std::string(key));
    dict.set(context, Value(std::move(list)));
  }
  plat::defaults().set(kKey, Value(std::move(dict)));
}

}  // namespace vemble
