#pragma once

#include <string>
#include <vector>

#include "pie/core/PieModel.h"
#include "pie/core/SlotOrder.h"

namespace vemble {

// Where the user put the items of each pie: one ordered list of item keys per pie context, laid
// over every new build of that pie, and stored for live workspaces under "pieOrdersV1".
//
// Main thread only.
class SlotBook {
 public:
  static constexpr std::string_view kKey = "pieOrdersV1";

  // Loads the stored lists; a missing or malformed value gives an empty book.
  SlotBook();

  // The content's ring items in laid-out order, then its first three gap items.
  std::vector<PieItem> assign(const PieContent& content);
  // Moves the key shown at `from` to the remembered place of the key shown at `to`, and saves.
  void move(const std::string& context, int from, int to);

  const SlotOrder::Orders& orders() const { return orders_; }
  const SlotOrder::Orders& shownOrder() const { return shown_; }

 private:
  void save();

  SlotOrder::Orders orders_;
  SlotOrder::Orders shown_;
};

}  // namespace vemble
