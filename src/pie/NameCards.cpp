#include "pie/NameCards.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "pie/draw/CardView.h"
#include "platform/Panels.h"
#include "platform/Platform.h"
#include "platform/Services.h"

namespace vemble {

namespace {

// Cards drawn lately, for the measuring canvas of that serial. Views are immutable, so a card shown
// again can be the same view.
struct DrawnCards {
  struct Entry {
    CardModel model;
    bool dark = false;
    DrawnCard card;
    uint64_t used = 0;
  };
  static constexpr size_t kMost = 16;
  uint64_t serial = 0;
  uint64_t uses = 0;
  std::vector<Entry> entries;
};

// Text measured for cards: every switch lays out the card again, mostly with the same names, and
// cutting a long name measures it many times. Kept per measuring canvas, by its serial.
struct CardMeasures {
  using Key = std::tuple<uint64_t, std::string, double, CardLayout::Weight>;
  static constexpr size_t kMost = 512;
  std::map<Key, Size> sizes;
};

gfx::Font fontOf(double size, CardLayout::Weight weight) {
  gfx::Font f;
  f.size = size;
  f.weight = weight == CardLayout::Weight::regular  ? gfx::Font::Weight::Regular
             : weight == CardLayout::Weight::medium ? gfx::Font::Weight::Medium
                                                    : gfx::Font::Weight::Semibold;
  return f;
}

}  // namespace

CardLayout::Card layOutCard(const CardModel& model) {
  gfx::Canvas& m = plat::panels().measuring();
  CardMeasures& cache = plat::services().get<CardMeasures>();
  return CardLayout::layOut(
      model, [&m, &cache](const std::string& text, double size, CardLayout::Weight weight) {
        CardMeasures::Key key{m.serial(), text, size, weight};
        if (auto it = cache.sizes.find(key); it != cache.sizes.end()) return it->second;
        const gfx::TextMetrics t = m.measure(text, fontOf(size, weight));
        if (cache.sizes.size() >= CardMeasures::kMost) cache.sizes.clear();
        return cache.sizes.emplace(std::move(key), Size{t.advance, t.height}).first->second;
      });
}

DrawnCard drawnCard(const CardModel& model, bool dark) {
  DrawnCards& drawn = plat::services().get<DrawnCards>();
  const uint64_t serial = plat::panels().measuring().serial();
  if (drawn.serial != serial) {
    drawn.entries.clear();
    drawn.serial = serial;
  }
  const uint64_t use = ++drawn.uses;
  for (DrawnCards::Entry& e : drawn.entries)
    if (e.dark == dark && e.model == model) {
      e.used = use;
      return e.card;
    }
  const CardLayout::Card card = layOutCard(model);
  DrawnCards::Entry entry{
      model, dark, {card.size, std::make_shared<piedraw::CardView>(card, dark)}, use};
  if (drawn.entries.size() < DrawnCards::kMost)
    return drawn.entries.emplace_back(std::move(entry)).card;
  auto oldest = std::min_element(drawn.entries.begin(), drawn.entries.end(),
                                 [](const auto& a, const auto& b) { return a.used < b.used; });
  *oldest = std::move(entry);
  return oldest->card;
}

}  // namespace vemble
