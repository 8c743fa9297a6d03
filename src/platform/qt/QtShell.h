#pragma once

// The program's own presence on a Linux desktop through Qt: the tray icon with its menu, modal
// alerts, and opening pages with the user's default handler.

#include <QColor>
#include <QImage>

#include <memory>
#include <optional>
#include <string>

#include "platform/Alerts.h"
#include "platform/StatusItem.h"
#include "platform/UrlHandoff.h"
#include "platform/qt/QtMainLoop.h"

class QSystemTrayIcon;

namespace vemble::plat::qt {

// The status item as a tray icon (StatusNotifierItem or XEmbed, whichever the desktop offers). A
// tray shows no title beside the icon, so a picture-less item (the Accessibility warning) shows
// the title's first character; the update dot is drawn into the icon. Pictures are their pixels or
// their views drawn; a template picture takes the text colour of the desktop's palette. A click
// opens the menu at the icon (at the pointer where the tray does not say where it is).
class QtStatusItem final : public StatusItem {
 public:
  explicit QtStatusItem(QtMainLoop& main);
  ~QtStatusItem() override;

  void setImage(const Image& image, bool isTemplate) override;
  void setTitle(const AttributedText& title) override;
  AttributedText title() const override { return title_; }
  void setToolTip(std::string tip) override;
  void setAccessibilityLabel(std::string label) override { label_ = std::move(label); }
  void setImagePosition(ImagePosition) override {}
  void setVisible(bool visible) override;
  bool visible() const override { return visible_; }
  bool shownByDesktop() const override;
  void setDot(std::optional<Rect> frameInButton) override;
  Token onClick(Task fn) override;
  std::optional<MenuChoice> popUp(const MenuModel& menu) override;
  std::optional<ScreenRect> buttonWindowFrame() override;
  std::optional<Rect> imageRectInButton() override;
  // Linux has no global menu bar; the settings window carries its own.
  void setMainMenu(const MenuModel&) override {}

 private:
  QSystemTrayIcon& tray();
  void redraw();
  QtMainLoop& main_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  Image image_;
  bool template_ = false;
  AttributedText title_;
  std::string label_;
  bool visible_ = true;
  std::optional<Rect> dot_;
  std::shared_ptr<Task> click_;
};

// Modal alerts as Qt dialogs; texts are shown as plain text.
class QtAlerts final : public Alerts {
 public:
  explicit QtAlerts(QtMainLoop& main) : main_(main) {}
  AlertResult runModal(const AlertSpec& spec) override;

 private:
  QtMainLoop& main_;
};

// Pages and documents open with the desktop's default handler.
class QtLaunchServices final : public LaunchServices {
 public:
  bool openURL(std::string_view url) override;
};

}  // namespace vemble::plat::qt
