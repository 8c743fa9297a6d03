// The app pie as the user sees it: the workspace's applications by recency (one hidden, one tied
// to this workspace), a faded rule application, and in the gap a system prompt with its alert
// badge, a pinned application and the settings item; in both looks.
#include <gtest/gtest.h>

#include "Gallery.h"
#include "PieDrawSupport.h"
#include "pie/draw/RingShapes.h"
#include "pie/draw/RingView.h"

namespace vemble::piedrawtest {
namespace {

using namespace piedraw;

RingScene appPieContent() {
  std::vector<PieItem> ring;
  const char* names[] = {"Mail", "Browser", "Notes", "Terminal", "Photos"};
  for (int i = 0; i < 5; ++i) {
    PieItem a;
    a.key = std::string("com.example.") + names[i];
    a.label = PieText::name(names[i]);
    a.icon = tile(paletteColor(i + 2));
    for (int k = 0; k < (i == 1 ? 3 : 1); ++k) a.miniIcons.push_back(a.icon);
    a.isCurrent = i == 0;
    a.dimmed = i == 3;  // hidden here
    if (i == 2) a.owner = OwnerMark{2, pieColor(paletteColor(1))};
    a.badgeKeys = {PieKey::hide};
    a.onDelete = [](bool) {};
    a.reorderable = true;
    ring.push_back(std::move(a));
  }
  PieItem faded;
  faded.key = "com.example.calendar";
  faded.label = PieText::of("Open Calendar");
  faded.icon = tile(paletteColor(6));
  faded.notRunning = true;
  faded.owner = OwnerMark{2, pieColor(paletteColor(1))};
  ring.push_back(std::move(faded));

  std::vector<PieItem> gap(3);
  gap[0].key = "pinned:com.apple.SecurityAgent";
  gap[0].icon = tile(gfx::Rgba::rgb8(142, 142, 147));
  gap[0].alertBadge = true;
  gap[1].key = "pinned:com.example.music";
  gap[1].icon = tile(gfx::Rgba::rgb8(255, 45, 85));
  gap[1].isCurrent = true;
  gap[1].badgeKeys = {PieKey::hide};
  gap[2].key = "pinned:com.vemble.app";
  gap[2].icon = tile(gfx::Rgba::rgb8(0, 122, 255));
  gap[2].isCurrent = true;
  gap[2].badgeKeys = {PieKey::close};
  return page(ring, gap, PieStyle::icons, 1);
}

QImage appPieShot(bool dark, int hovered) {
  test::ensureGuiApp();
  RingLook look;
  look.dark = dark;
  look.accent = defaultAccent(dark);
  const RingScene content = appPieContent();
  Ring ring(content, look);
  RingState st;
  st.hovered = hovered;
  st.glow = 1;
  st.glowAngle = content.angles[static_cast<size_t>(hovered)];
  st.nextKey = "com.example.Browser";
  ring.setState(st);
  return renderRing(ring, 1, QColor(90, 120, 170));
}

TEST(AppPieGallery, TheAppPieWithEveryKindOfItemMatchesItsReference) {
  test::expectMatchesGallery(appPieShot(false, 1), "pie-app-items");
  test::expectMatchesGallery(appPieShot(true, 5), "pie-app-items-dark");
}

}  // namespace
}  // namespace vemble::piedrawtest
