#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "covers/ParkCover.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "platform/sim/SimPanels.h"
#include "platform/sim/World.h"
#include "store/Engine.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {

// A wallpaper of four flat blocks around (1425, 893) pt of the 1440 × 900 pt display, drawn at
// one pixel per point, so a probe tells which part of the picture a cover shows.
inline uint32_t wallpaperAt(double x, double y) {
  if (x < 1425) return y < 893 ? 0xff2050a0 : 0xff20a050;
  return y < 893 ? 0xffa05020 : 0xffa0a020;
}

inline plat::Image wallpaperImage(int width = 1440, int height = 900) {
  auto px = std::make_shared<std::vector<uint32_t>>();
  px->reserve(static_cast<size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px->push_back(wallpaperAt(x + 0.5, y + 0.5));
  plat::Image img;
  img.tag = "wallpaper";
  img.pixelWidth = width;
  img.pixelHeight = height;
  img.pixels = std::move(px);
  return img;
}

// A picture of one colour.
inline plat::Image flat(uint32_t colour, int width = 144, int height = 90) {
  plat::Image img;
  img.tag = "flat";
  img.pixelWidth = width;
  img.pixelHeight = height;
  img.pixels = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(width * height), colour);
  return img;
}

// The program on a simulated desktop with its covers running over a picture wallpaper, the
// workspaces Main and "Other".
class CoverTest : public SimTest {
 protected:
  static constexpr DisplayID kDisplay = 1;
  static constexpr const char* kPicture = "/home/user/Pictures/blocks.png";

  void SetUp() override {
    world().wallpapers().addFile(kPicture, {wallpaperImage()});
    world().wallpapers().setPicture(kDisplay, plat::DesktopPicture{.path = kPicture});
  }

  void startProgram() {
    Engine::setRunning(true);
    WindowTracker::shared().start();
    advance(0.5);
    other_ = wm().createWorkspace("Other").id;
    advance(0.5);
    world().log().clear();
  }
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  ParkCover& covers() { return ParkCover::shared(); }
  const Uuid& other() const { return other_; }
  void switchTo(const Uuid& id) { wm().switchToWorkspace(id, true, std::nullopt); }

  // The cover's frame in window-server space, while it is ordered in.
  std::optional<Rect> coverFrame(DisplayID display = kDisplay) {
    auto number = covers().coverWindow(display);
    if (!number) return std::nullopt;
    const plat::sim::PanelRecord* r = desk().panels().find(*number);
    if (!r) return std::nullopt;
    return toWS(r->frame, 900);
  }
  // The cover's pixel at a point of the display (window-server points), rendered at scale 2.
  std::optional<uint32_t> probe(Point at, DisplayID display = kDisplay) {
    auto number = covers().coverWindow(display);
    auto frame = coverFrame(display);
    if (!number || !frame) return std::nullopt;
    plat::Image img = desk().panels().render(*number, 2);
    if (!img.pixels) return std::nullopt;
    int x = static_cast<int>((at.x - frame->x) * 2), y = static_cast<int>((at.y - frame->y) * 2);
    if (x < 0 || y < 0 || x >= img.pixelWidth || y >= img.pixelHeight) return std::nullopt;
    return (*img.pixels)[static_cast<size_t>(y * img.pixelWidth + x)];
  }
  // Window numbers front to back as the window server lists the on-screen layer-0 windows.
  std::vector<WindowID> stack() {
    std::vector<WindowID> out;
    auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
    for (const plat::WinDesc& d : list.value_or(std::vector<plat::WinDesc>{}))
      if (d.number && d.layer && *d.layer == 0) out.push_back(*d.number);
    return out;
  }
  size_t logged(std::string_view part) { return world().log().count("ParkCover", part); }

  Uuid other_;
};

}  // namespace vemble::test
