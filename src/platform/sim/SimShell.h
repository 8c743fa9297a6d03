#pragma once

// The program's own presence on the simulated desktop: its menu-bar item and menus, its modal
// alerts, the URLs and reopen requests other programs send it, and the pages it opens.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Alerts.h"
#include "platform/StatusItem.h"
#include "platform/UrlHandoff.h"
#include "platform/sim/Journal.h"
#include "platform/sim/Scheduler.h"
#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

// The menu-bar item. Every change is journaled (family "status"); a click is a main-queue entry.
// An opened menu is answered from the scripted answers, oldest first: while the user "looks" for
// `after` seconds the main loop runs in the event-tracking mode. A menu with no scripted answer
// fails the test with the menu's content.
class SimStatusItem final : public StatusItem {
 public:
  SimStatusItem(Scheduler& s, SimRunLoop& main, Journal& j) : s_(s), main_(main), j_(j) {}

  void setImage(const Image& image, bool isTemplate) override;
  void setTitle(const AttributedText& title) override;
  AttributedText title() const override { return title_; }
  void setToolTip(std::string tip) override;
  void setAccessibilityLabel(std::string label) override;
  void setImagePosition(ImagePosition position) override;
  void setVisible(bool visible) override;
  bool visible() const override { return visible_; }
  bool shownByDesktop() const override { return shownByDesktop_; }
  void setDot(std::optional<Rect> frameInButton) override;
  Token onClick(Task fn) override;
  std::optional<MenuChoice> popUp(const MenuModel& menu) override;
  std::optional<ScreenRect> buttonWindowFrame() override;
  std::optional<Rect> imageRectInButton() override;
  void setMainMenu(const MenuModel& menu) override;

  // ---- State ----
  bool exists() const { return exists_; }
  const Image& image() const { return image_; }
  bool isTemplate() const { return template_; }
  const std::string& toolTip() const { return toolTip_; }
  const std::string& accessibilityLabel() const { return label_; }
  ImagePosition imagePosition() const { return position_; }
  const std::optional<Rect>& dot() const { return dot_; }
  const std::optional<MenuModel>& mainMenu() const { return mainMenu_; }
  // Every menu opened so far.
  const std::vector<MenuModel>& menusShown() const { return shown_; }
  // A whole menu as text, one item a line ("-" for separators, "✓", key equivalents, "(off)").
  static std::string render(const MenuModel& menu);

  // ---- Script ----
  // The user clicks the item (left button): a main-queue entry.
  void click();
  // The next menu opened: the item with this exact title is chosen after `after` seconds.
  void chooseNext(std::string title, double after = 0.5);
  // The next menu opened is closed without a choice.
  void dismissNext(double after = 0.5);
  // A desktop without a system tray (false) or with one.
  void setShownByDesktop(bool shown) { shownByDesktop_ = shown; }

 private:
  struct Answer {
    std::optional<std::string> title;  // none: dismissed
    double after = 0;
  };
  void touch();
  Scheduler& s_;
  SimRunLoop& main_;
  Journal& j_;
  bool exists_ = false;
  Image image_;
  bool template_ = false;
  AttributedText title_;
  std::string toolTip_, label_;
  ImagePosition position_ = ImagePosition::ImageOnly;
  bool visible_ = true;
  bool shownByDesktop_ = true;
  std::optional<Rect> dot_;
  std::optional<MenuModel> mainMenu_;
  std::shared_ptr<Task> click_;
  std::deque<Answer> answers_;
  std::vector<MenuModel> shown_;
};

// The file chooser: answered from the scripted answers, oldest first; cancelled without one.
class SimFilePanels final : public FilePanels {
 public:
  explicit SimFilePanels(Journal& j) : j_(j) {}
  std::optional<std::string> chooseApplication(std::string startFolder,
                                               std::string message) override;
  // The next chooser picks this file (none: cancelled).
  void answerNext(std::optional<std::string> path) { answers_.push_back(std::move(path)); }
  // The messages of the choosers shown so far.
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  Journal& j_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<std::string> shown_;
};

// Modal alerts, answered from the scripted answers oldest first; the main loop runs in the
// modal-panel mode while the user "reads" for `after` seconds. An alert with no scripted answer
// fails the test with its content.
class SimAlerts final : public Alerts {
 public:
  SimAlerts(Scheduler& s, SimRunLoop& main, Journal& j) : s_(s), main_(main), j_(j) {}
  AlertResult runModal(const AlertSpec& spec) override;

  // The next alert: the button with this title is pressed; the text field then holds `text`
  // (none: the text it was shown with).
  void answerNext(std::string button, std::optional<std::string> text = std::nullopt,
                  double after = 0.5);
  // The next alert: a key is pressed (a virtual key code); an alert that does not end on that key
  // is a fault of the program.
  void answerNextByKey(int64_t keyCode, double after = 0.5);
  const std::vector<AlertSpec>& shown() const { return shown_; }

 private:
  struct Answer {
    std::string button;
    std::optional<std::string> text;
    double after = 0;
    std::optional<int64_t> key;
  };
  Scheduler& s_;
  SimRunLoop& main_;
  Journal& j_;
  std::deque<Answer> answers_;
  std::vector<AlertSpec> shown_;
};

// URLs and reopen requests from other programs, delivered as main-queue entries.
class SimUrlHandoff final : public UrlHandoff {
 public:
  SimUrlHandoff(SimRunLoop& main, Journal& j) : main_(main), j_(j) {}
  Token onURL(std::function<void(std::string)> onMain) override;
  Token onReopen(Task onMain) override;

  // Another program opens these URLs with this program, in order.
  void open(std::vector<std::string> urls);
  // The user starts the program again.
  void reopen();

 private:
  SimRunLoop& main_;
  Journal& j_;
  std::shared_ptr<std::function<void(std::string)>> url_;
  std::shared_ptr<Task> reopen_;
};

// Pages opened with the default handler: recorded ("launch", "openURL").
class SimLaunchServices final : public LaunchServices {
 public:
  explicit SimLaunchServices(Journal& j) : j_(j) {}
  bool openURL(std::string_view url) override;
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  Journal& j_;
  std::vector<std::string> opened_;
};

}  // namespace vemble::plat::sim
