// The tour's cards in their chrome and the callout overlay, light and dark, over a stand-in for
// the desktop; compared with the references in tests/ui/gallery.
#include <gtest/gtest.h>

#include <QImage>

#include "Gallery.h"
#include "onboarding/draw/CoachViews.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::coachgallerytest {
namespace {

using namespace coachdraw;

gfx::Canvas& measuring() {
  static std::unique_ptr<gfx::Canvas> m = plat::painter::measuringCanvas();
  return *m;
}

// The card on a plain backdrop with a margin around it.
class CardShot final : public gfx::View {
 public:
  explicit CardShot(std::shared_ptr<const CardChrome> card) : card_(std::move(card)) {}
  void draw(gfx::Canvas& c, double now) const override {
    const Size s = idealSize(0);
    c.fill(gfx::Path::ofRect({0, 0, s.w, s.h}), gfx::Rgba::rgb8(120, 134, 156));
    c.save();
    c.translate(24, 24);
    card_->draw(c, now);
    c.restore();
  }
  Size idealSize(double) const override {
    const Size s = card_->idealSize(0);
    return {s.w + 48, s.h + 48};
  }

 private:
  std::shared_ptr<const CardChrome> card_;
};

QImage cardShot(tour::Card card, bool dark, const tour::CoachModel& model,
                std::vector<std::string> actions) {
  test::ensureGuiApp();
  CardInput in;
  in.card = card;
  in.model = &model;
  in.dark = dark;
  in.actions = std::move(actions);
  in.measuring = &measuring();
  CardShot shot(std::make_shared<CardChrome>(stepView(in), dark));
  return plat::painter::render(shot, shot.idealSize(0), 2);
}

TEST(CoachGallery, ThePermissionCardInEachState) {
  struct Case {
    const char* file;
    bool settingsOpen, waitedLong, granted, dark;
  };
  const Case cases[] = {
      {"coach-permission", false, false, false, false},
      {"coach-permission-dark", false, false, false, true},
      {"coach-permission-settings-open-waited", true, true, false, false},
      {"coach-permission-granted", false, true, true, false},
      {"coach-permission-granted-dark", false, false, true, true},
  };
  for (const Case& c : cases) {
    tour::CoachModel m;
    m.settingsOpen = c.settingsOpen;
    m.waitedLong = c.waitedLong;
    m.granted = c.granted;
    QImage img = cardShot(tour::Card::permission, c.dark, m, {"openSettings", "addToList"});
    EXPECT_EQ(img.width(), (300 + 48) * 2) << c.file;
    test::expectMatchesGallery(img, c.file);
  }
}

TEST(CoachGallery, ACardWithoutItsOwnViewShowsItsNameAndButtons) {
  tour::CoachModel m;
  m.hint = "Notes was closed, so it's back.";
  test::expectMatchesGallery(cardShot(tour::Card::runsItself, false, m, {"next", "skip"}),
                             "coach-plain-runs-itself");
}

// The overlay over a small screen with a desktop colour under it.
class OverlayShot final : public gfx::View {
 public:
  OverlayShot(std::vector<tour::Callout> callouts, bool dark)
      : overlay_(std::move(callouts), kFrame, dark, 0, &measuring()) {}
  static constexpr ScreenRect kFrame{0, 0, 640, 400};
  void draw(gfx::Canvas& c, double now) const override {
    c.fill(gfx::Path::ofRect({0, 0, kFrame.w, kFrame.h}), gfx::Rgba::rgb8(120, 134, 156));
    c.fill(gfx::Path::ofContinuous({380, 60, 220, 150}, 10), gfx::Rgba::rgb8(236, 236, 236));
    overlay_.draw(c, now);
  }
  Size idealSize(double) const override { return kFrame.size(); }

 private:
  OverlayView overlay_;
};

TEST(CoachGallery, TheOverlayWithArrowsRingsAndLabels) {
  test::ensureGuiApp();
  // Screen points (y up): a ringed target with a label, an arrow without a label, and a label
  // whose arrow starts on its target.
  const std::vector<tour::Callout> callouts = {
      {{490, 265}, {200, 150}, "Move this one", 30},
      {{120, 330}, {300, 300}, std::nullopt, 0},
      {{520, 60}, {520, 60}, "Alt Caps Lock", 0},
  };
  for (bool dark : {false, true}) {
    OverlayShot shot(callouts, dark);
    // At rest (no swell) and at the pulse's full swell.
    test::expectMatchesGallery(plat::painter::render(shot, shot.idealSize(0), 1, 0),
                               dark ? "coach-overlay-dark" : "coach-overlay");
  }
  OverlayShot swelled(callouts, false);
  test::expectMatchesGallery(plat::painter::render(swelled, swelled.idealSize(0), 1, 0.9),
                             "coach-overlay-swelled");
}

}  // namespace
}  // namespace vemble::coachgallerytest
