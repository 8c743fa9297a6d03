#pragma once

#include <optional>
#include <string>

#include "platform/Image.h"
#include "platform/Menus.h"
#include "platform/Types.h"

namespace vemble::plat {

enum class ImagePosition { Leading, ImageOnly };

// The menu-bar status item. [main]
struct StatusItem {
  virtual ~StatusItem() = default;
  virtual void setImage(const Image& image, bool isTemplate) = 0;
  virtual void setTitle(const AttributedText& title) = 0;
  virtual AttributedText title() const = 0;
  virtual void setToolTip(std::string tip) = 0;
  virtual void setAccessibilityLabel(std::string label) = 0;
  virtual void setImagePosition(ImagePosition position) = 0;
  virtual void setVisible(bool visible) = 0;
  virtual bool visible() const = 0;
  // Whether the desktop has a place that shows the item at all (on Linux a system tray): without
  // one the item exists and nobody sees it.
  virtual bool shownByDesktop() const { return true; }
  // The pending-update dot, a 5 x 5 pt view in the button; none removes it.
  virtual void setDot(std::optional<Rect> frameInButton) = 0;
  // Left-mouse-up only; a right click is ignored.
  virtual Token onClick(Task fn) = 0;
  // Opens the menu at the item and returns only when it closes (the main loop runs in the
  // event-tracking mode meanwhile); the chosen item, or none.
  virtual std::optional<MenuChoice> popUp(const MenuModel& menu) = 0;
  virtual std::optional<ScreenRect> buttonWindowFrame() = 0;
  virtual std::optional<Rect> imageRectInButton() = 0;
  // The application's main menu.
  virtual void setMainMenu(const MenuModel& menu) = 0;
};

}  // namespace vemble::plat
