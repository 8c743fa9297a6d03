// The About page: which program and version this is, its links, feedback, the update check, the
// tour again, and the reset behind its confirmation.

#include <cmath>
#include <cstdio>

#include "base/Text.h"
#include "base/Value.h"
#include "platform/Alerts.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/UrlHandoff.h"
#include "services/FeedbackWindowController.h"
#include "services/Updates.h"
#include "settings/PageModels.h"
#include "settings/Pages.h"
#include "settings/SettingsCalls.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsWindowController.h"
#include "store/Site.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Style = FormNode::Style;

// "Version 2.3 (118)"; a missing value reads "1.0" and "1".
std::string versionLine() {
  plat::SelfApp& self = plat::apps().self();
  std::string shortVersion = self.shortVersion(), build = self.version();
  if (shortVersion.empty() || shortVersion == "?") shortVersion = "1.0";
  if (build.empty() || build == "?") build = "1";
  return "Version " + shortVersion + " (" + build + ")";
}

// A row: the title over its detail, then its buttons.
FormNode action(const std::string& id, const std::string& title, const std::string& detail,
                const std::string& button, bool destructive, bool busy = false,
                std::optional<std::pair<std::string, std::string>> secondary = std::nullopt) {
  using namespace form;
  FormNode lines = column({label(title), label(detail, Style::caption)});
  FormNode line = form::row({lines, stretch()});
  // While busy the main button is disabled and a spinner stands before the buttons. The secondary
  // button stays usable.
  if (busy) {
    FormNode spinner;
    spinner.kind = FormNode::Kind::spinner;
    line.children.push_back(spinner);
  }
  if (secondary) line.children.push_back(form::button(secondary->first, secondary->second));
  FormNode main = form::button(id, button);
  if (destructive) main.style = Style::problem;
  main.enabled = !busy;
  line.children.push_back(main);
  return line;
}

// Only exactly 1 goes without the "s": "1 hour ago", "5 hours ago".
std::string plural(int64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " ago";
}

}  // namespace

namespace PageModels {

// How long ago, in words: "now", "5 minutes ago", "yesterday", "3 weeks ago".
std::string relativeTime(double secondsAgo) {
  // Any double reads: NaN and the future as now, the far past held to a whole number of seconds.
  const double ago = secondsAgo > 0 ? std::min(secondsAgo, 1e15) : 0.0;
  // The cap of 1e15 also keeps this conversion within the range of int64_t, outside which it would
  // be undefined.
  const int64_t s = static_cast<int64_t>(std::floor(ago));
  if (s < 60) return "now";
  if (s < 3600) return plural(s / 60, "minute");
  if (s < 86400) return plural(s / 3600, "hour");
  // Whole days, rounded down: 90000 seconds is 1 day and reads "yesterday", 200000 is 2 and reads
  // "2 days ago". This counts elapsed time, not calendar days.
  const int64_t days = s / 86400;
  if (days == 1) return "yesterday";
  if (days < 7) return plural(days, "day");
  if (days < 14) return "last week";
  // From here on the singular has its own wording above, so the divisions start at 2: 14 to 29
  // days give 2 to 4 weeks, 60 to 364 days give 2 to 12 months, and 730 days give 2 years. Moving
  // a limit can bring back "1 weeks"-like gaps in that split, so change a pair together.
  if (days < 30) return plural(days / 7, "week");
  if (days < 60) return "last month";
  if (days < 365) return plural(days / 30, "month");
  if (days < 730) return "last year";
  return plural(days / 365, "year");
}

}  // namespace PageModels

namespace {

// Draws from its own copies of the update state, not from Updates directly. The observers set up
// in appeared() refresh the copies and ask for a redraw, and body() then builds the whole page
// anew from them.
class AboutPage final : public SettingsPage {
 public:
  explicit AboutPage(std::function<void()> redraw)
      : SettingsPage(std::move(redraw)),
        version_(versionLine()),
        status_(Updates::shared().status()) {
    // A missing or null icon leaves icon_ empty, and body() passes that on as it is.
    if (auto icon = plat::apps().self().icon(); icon && !icon->isNull())
      icon_ = std::make_shared<const plat::Image>(std::move(*icon));
  }

  // Reads the date and the switch before the first redraw, since the constructor only fetched the
  // status.
  void appeared() override {
    lastChecked_ = Updates::shared().controller().lastCheck();
    autoCheck_ = Updates::shared().controller().automaticallyChecks();
    // The date is read again together with the status, because the feed stores it before it
    // reports the outcome.
    observe(std::string(Updates::statusChanged), [this] {
      status_ = Updates::shared().status();
      lastChecked_ = Updates::shared().controller().lastCheck();
      redraw();
    });
    // An automatic check that finds nothing posts no statusChanged note, so the date may have
    // moved on without the observer above hearing of it.
    onBecameActive([this] {
      lastChecked_ = Updates::shared().controller().lastCheck();
      redraw();
    });
    redraw();
  }

  std::string lastCheckedText() const {
    if (!lastChecked_) return "Not checked yet.";
    // Worked out at each drawing, so the words age with the clock. A date in the future gives a
    // negative number, which relativeTime reads as "now".
    const double ago = plat::clock().wall() - *lastChecked_;
    return "Last checked " + PageModels::relativeTime(ago) + ".";
  }

  std::string updateDetail() const {
    using K = Updates::CheckStatus::Kind;
    // The checker's text is shown only for the two outcomes that carry one. `idle` falls back to
    // the date of the last check.
    switch (status_.kind) {
      case K::upToDate:
        return "You're up to date. " + status_.text;
      case K::failed:
        return status_.text;
      case K::idle:
        return lastCheckedText();
      case K::checking:
        return "Checking…";
    }
    // Each named kind has returned above; this gives the function a result for a value outside
    // them.
    return lastCheckedText();
  }

  FormNode body() override {
    using namespace form;
    // The program's icon over its rings; the rings alone when the icon cannot be read.
    FormNode stage;
    stage.kind = FormNode::Kind::stage;
    stage.value = 80;
    stage.image = icon_;
    FormNode header =
        column({stage, label("Vemble", Style::title), label(version_, Style::secondary),
                label("Workspaces for every project.", Style::secondary),
                form::row({link("about.website", "Website"), link("about.contact", "Contact"),
                           link("about.privacy", "Privacy"), stretch()})});
    FormNode page = column();
    page.children.push_back(form::section("", {header}));
    page.children.push_back(
        form::section("", {action("about.feedback", "Send Feedback",
                                  "A bug, an idea, anything. It goes straight to the developer.",
                                  "Send Feedback…", false)}));
    page.children.push_back(form::section(
        "", {toggle("about.autoCheck", "Check for Updates Automatically", autoCheck_,
                    "Once a day. Vemble asks before installing."),
             action("about.checkNow", "Software Update", updateDetail(), "Check Now", false,
                    status_.kind == Updates::CheckStatus::Kind::checking,
                    std::pair<std::string, std::string>{"about.whatsNew", "What's New"})}));
    page.children.push_back(form::section(
        "", {action("about.replay", "Replay the Tour",
                    "Walk through the pies again, on two practice projects.", "Replay", false),
             action("about.reset", "Reset Vemble", "Erases workspaces, shortcuts and settings.",
                    "Reset…", true)}));
    return page;
  }

  bool act(const FormEvent& e) override;

 private:
  std::string version_;
  std::shared_ptr<const plat::Image> icon_;
  Updates::CheckStatus status_;
  std::optional<double> lastChecked_;
  bool autoCheck_ = true;
};

// Asks before erasing everything: Cancel answers Return.
void confirmReset() {
  plat::AlertSpec spec;
  spec.style = plat::AlertSpec::Style::Warning;
  spec.message = "Reset Vemble?";
  spec.info =
      "All workspaces, pinned apps, shortcuts and settings are erased and Vemble's "
      "Accessibility access is removed. Your windows stay open; they all come back to "
      "the screen.";
  spec.buttons = {{"Cancel", plat::AlertButton::Role::Default},
                  {"Reset", plat::AlertButton::Role::Destructive}};
  spec.asSheetOnSettings = true;
  // Buttons are numbered in the order listed, so 1 is Reset. Cancel, or any other answer, changes
  // nothing; reordering the list means changing this number too.
  if (plat::alerts().runModal(spec).button == 1) SettingsCalls::reset();
}

std::string mailAddress() {
  // An unset address, or one that isn't text, gives "", and the contact link is then a bare
  // "mailto:".
  auto v = plat::defaults().get("feedbackMailAddress");
  auto s = v ? asString(*v) : std::nullopt;
  return s ? text::trimmed(*s) : "";
}

// Handles one event by its id, which must match the id given in body(). An id it doesn't know
// returns false, so the caller can tell that nothing was done here.
bool AboutPage::act(const FormEvent& e) {
  if (e.id == "about.website") {
    plat::launchServices().openURL(siteBaseURL());
  } else if (e.id == "about.contact") {
    plat::launchServices().openURL("mailto:" + mailAddress());
  } else if (e.id == "about.privacy") {
    // The path is joined on directly, here and for the guide, so the base address has to end with
    // a slash.
    plat::launchServices().openURL(siteBaseURL() + "privacy.html");
  } else if (e.id == "about.feedback") {
    FeedbackWindowController::shared().show();
  } else if (e.id == "about.autoCheck") {
    // The page's copy is changed first, so the next drawing agrees with the switch. The checker
    // then stores the choice and plans or cancels its timer.
    autoCheck_ = e.value != 0;
    Updates::shared().controller().setAutomaticallyChecks(autoCheck_);
  } else if (e.id == "about.checkNow") {
    // False because the About page, where the status appears, is already the one in view.
    Updates::shared().checkNow(false);
  } else if (e.id == "about.whatsNew") {
    plat::launchServices().openURL(siteBaseURL() + "guide/whats-new");
  } else if (e.id == "about.replay") {
    // After this page is gone with the window.
    plat::mainLoop().post(
        [] {
          // The window is closed before the tour begins, and both wait until this event has been
          // handled.
          SettingsWindowController::shared().close();
          SettingsCalls::replayTour();
        },
        "replay the tour");
  } else if (e.id == "about.reset") {
    confirmReset();
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The page class is private to this unit, so callers get it only as a SettingsPage and own the
// result.
std::unique_ptr<SettingsPage> makeAboutPage(std::function<void()> redraw) {
  return std::make_unique<AboutPage>(std::move(redraw));
}

}  // namespace vemble
