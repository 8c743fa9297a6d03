// The finish card.
#include "onboarding/draw/FinishCard.h"

#include "onboarding/core/CoachLayout.h"

#include <string>
#include <utility>
#include <vector>

#include "onboarding/draw/Keycap.h"
#include "onboarding/draw/ProgressDots.h"

namespace vemble::tourdraw {

namespace {

// Builds the closing card as one tree of blocks: a title, a plate of key rows, a tip for some
// facts, the login switch and the Done button. The login position is shared through the `launch`
// pointer, which this code reads but does not write; the switch reads it while drawing and Done
// reads it when pressed. finishCardView wraps finishCard in a builder that asks for the facts each
// time it runs. The model and whatever `launch` points at must therefore outlive the view.
BlockPtr gap() {
  return drawing({0, 0}, [](gfx::Canvas&, Size, const Frame&) {});
}

// The least room between a row's title and its caps.
constexpr double kLineGap = 24;

// A "/" becomes a faint label instead of a cap, so alternatives read as separate keys. Cap ids
// join the row and the position, which keeps them distinct across the card: caps A, / and B in row
// 0 get "finish:0:0" and "finish:0:2" for the two keys.
BlockPtr keyLine(const tour::FinishRow& r, size_t line) {
  std::vector<Item> caps;
  for (size_t i = 0; i < r.caps.size(); ++i) {
    if (r.caps[i] == "/")
      caps.push_back({inkLabel("/", cardFont(11), 0.4, false)});
    else
      caps.push_back({keycap(r.caps[i], false, true, 1,
                             "finish:" + std::to_string(line) + ":" + std::to_string(i))});
  }
  return spread(inkLabel(r.title, cardFont(12.5), 0.8, false, gfx::Align::Left), gap(),
                row(std::move(caps), 3));
}

// The rows on a raised plate, as wide as the card; only its padding when there are none.
BlockPtr keyBox(const std::vector<tour::FinishRow>& rows) {
  std::vector<Item> lines;
  // The first row gets no space before it and later ones get 7 points, so the plate's own padding
  // alone sets the top margin.
  for (size_t i = 0; i < rows.size(); ++i) lines.push_back({keyLine(rows[i], i), i ? 7.0 : 0.0});
  return backed(
      stretched(padded(stretched(column(std::move(lines))), {12, 12, 12, 12})),
      [](gfx::Canvas& c, Size s, const Frame& f) {
        const bool dark = f.look.dark;
        const Rect r{0, 0, s.w, s.h};
        softShadow(c, r, 14, gfx::kBlack.withAlpha(dark ? 0.35 : 0.06), 2.5, 1.5);
        const gfx::Path shape = gfx::Path::ofContinuous(r, 14);
        c.fill(shape, dark ? gfx::Rgba{0.07, 0.07, 0.07, 1} : gfx::Rgba{0.995, 0.995, 0.993, 1});
        gfx::Stroke edge;
        edge.width = 1;
        // A stroke straddles its path, so the path is moved in by half the 1-point width to keep
        // the edge inside the plate; the radius drops by the same half, from 14 to 13.5, to stay
        // parallel to the fill.
        c.stroke(gfx::Path::ofContinuous({0.5, 0.5, s.w - 1, s.h - 1}, 13.5), edge,
                 dark ? gfx::kWhite.withAlpha(0.06) : gfx::kBlack.withAlpha(0.075));
      });
}

// The switch's track and knob; the knob springs across when the position changes.
BlockPtr switchTrack(const bool* launch) {
  // The pointer is captured, not its value, so a flip shows at the next draw without building the
  // card again. A null pointer draws as off.
  return drawing({38, 22}, [launch](gfx::Canvas& c, Size s, const Frame& f) {
    const bool on = launch && *launch;
    const double side = f.look.reduceMotion
                            ? (on ? 1.0 : 0.0)
                            : f.motion.follow("login", on ? 1 : 0, f.now,
                                              anim::Timing::springResponse(0.25, 0.7), 0);
    const Rect track{0, 0, s.w, s.h};
    c.fill(gfx::Path().capsule(track), on ? f.look.accent : f.look.ink(0.2));
    // Off (side 0) puts the knob at 19 - 9 - 8 = 2, on (side 1) at 19 - 9 + 8 = 18 with its right
    // edge at 36: a margin of 2 at either end of the 38-point track.
    const Rect knob{s.w / 2 - 9 + (16 * side - 8), 2, 18, 18};
    c.shadow(gfx::Path::ofEllipse(knob), gfx::kBlack.withAlpha(0.33), 1);
    c.fill(gfx::Path::ofEllipse(knob), gfx::kWhite);
  });
}

}  // namespace

BlockPtr finishCard(const tour::CoachModel& model, const tour::FinishFacts& facts,
                    const bool* launch, std::function<void(bool)> done) {
  std::vector<Item> items;
  const std::vector<tour::FinishRow> rows = tour::finishRows(facts);
  items.push_back({cardTitle(std::string(tour::cardTitle(tour::Card::finish)))});
  items.push_back({keyBox(rows), 14});
  if (tour::finishSaysFaster(facts))
    items.push_back({cardBody("Faster: hold the pie keys, let go over a workspace."), 14});
  // Only the track flips the switch, not its label.
  items.push_back({spread(inkLabel("Open Vemble when you log in", cardFont(13), 0.9, false), gap(),
                          button(switchTrack(launch), "login", {})),
                   14});
  // Without `done` the button gets an empty action. Otherwise the position is read at the press,
  // so a flip made after the card was built is still handed on; a null `launch` hands on false.
  std::function<void()> finish;
  if (done) finish = [done, launch] { done(launch && *launch); };
  items.push_back({spread(progressDots(model), gap(), primaryButton("Done", finish)), 14});
  // Keys by their names take room: the card widens until its widest row fits, a title and its
  // caps apart.
  std::vector<Item> widest;
  // A second set of the same rows serves only as the width to fit. The extra is 44 for the card's
  // padding, 24 for the plate's and 24 for kLineGap, as gap() itself has no width: rows of 300
  // points ask for 392, more than the base 360.
  for (size_t i = 0; i < rows.size(); ++i) widest.push_back({keyLine(rows[i], i)});
  return fitWidth(padded(column(std::move(items), 0, Cross::start), {22, 22, 22, 22}),
                  column(std::move(widest)), 360, 2 * 22 + 2 * 12 + kLineGap);
}

std::shared_ptr<TourCardView> finishCardView(gfx::Canvas& measuring, const tour::CoachModel& model,
                                             std::function<tour::FinishFacts()> facts,
                                             const bool* launch, std::function<void(bool)> done,
                                             CardLook look) {
  return std::make_shared<TourCardView>(
      measuring,
      [&model, facts = std::move(facts), launch, done = std::move(done)] {
        return finishCard(model, facts ? facts() : tour::FinishFacts{}, launch, done);
      },
      look);
}

}  // namespace vemble::tourdraw
