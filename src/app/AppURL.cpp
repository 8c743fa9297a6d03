// AppDelegate: the commands of the program's URL scheme.
#include "app/AppDelegate.h"

#include "app/core/UrlCore.h"
#include "base/Date.h"
#include "base/Text.h"
#include "input/HotkeyManager.h"
#include "pie/PieMenu.h"
#include "pies/Pies.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/Sync.h"
#include "services/LinkRouter.h"
#include "settings/SettingsWindowController.h"
#include "store/Engine.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

// Holds the result of one parse, so that handleURL, urlPie, urlWorkspace and urlDisplay all read
// the same URL.
struct AppDelegate::Parsed {
  UrlCore::Url url;
};

namespace {

// The text is handed to logf as the format itself, with no arguments after it. It must therefore
// be fixed text without conversions such as %{public}@; messages that carry values call plat::logf
// directly.
void logURL(plat::Level level, std::string_view format) {
  plat::logf("", level, format);
}

}  // namespace

// Web links go to the link router whole and end there; for the program's own scheme the host is
// the command. Each early return also skips refreshMenu at the end, while a command that matches
// no branch falls through and only refreshes the menu.
void AppDelegate::handleURL(const std::string& text) {
  Parsed parsed{UrlCore::parse(text)};
  const UrlCore::Url& url = parsed.url;
  std::string scheme = text::lowercased(url.scheme.value_or(""));
  if (scheme == "http" || scheme == "https") {
    LinkRouter::open(text);
    return;
  }
  if (scheme != "vemble") return;
  std::string command = text::lowercased(url.host.value_or(""));
  std::string name = UrlCore::cleanName(url.value("name").value_or(""));
  // Checked before the command is looked at, so an overlong name stops even a command that would
  // not use it.
  if (UrlCore::nameTooLong(name)) return;
  // The limit holds only for a name that does not exist yet: with the list full, "new" with a
  // known name still passes, because it only switches.
  if (command == "new" && !workspaceManager_.workspace(name) &&
      workspaceManager_.workspaces().size() >= UrlCore::kMaxWorkspaces)
    return;
  plat::logf("", plat::Level::Default, "URL: %{public}@ name=%{private}@", command, name);
  // Settings can be opened while the engine is not running; the other commands are dropped.
  if (!Engine::running() && command != "settings") return;

  if (command == "settings") {
    std::optional<SettingsPane> pane;
    if (auto tab = url.value("tab")) pane = SettingsPanes::named(*tab);
    SettingsWindowController::shared().showSettings(pane);
  } else if (command == "new") {
    if (name.empty()) return;
    // The display is settled before anything is created, so an unknown display leaves no new
    // workspace behind.
    auto display = urlDisplay(parsed);
    if (!display) return;
    // A known name is reused, so sending the same "new" URL twice creates one workspace and
    // switches to it twice.
    std::optional<Workspace> target = workspaceManager_.workspace(name);
    if (!target) target = workspaceManager_.createWorkspace(name);
    workspaceManager_.switchToWorkspace(target->id, true, display->id);
  } else if (command == "switch") {
    auto display = urlDisplay(parsed);
    if (!display) return;
    auto target = urlWorkspace(parsed, name);
    if (!target) return;
    workspaceManager_.switchToWorkspace(target->id, true, display->id);
  } else if (command == "delete") {
    auto target = urlWorkspace(parsed, name);
    if (!target) return;
    workspaceManager_.deleteWorkspace(target->id);
  } else if (command == "assign") {
    std::optional<std::string> app = url.value("app");
    if (!app || app->empty()) {
      logURL(plat::Level::Error, "URL: assign needs app=<bundle id>");
      return;
    }
    // A name or number that finds no workspace is an error and leaves the assignment as it was.
    // Only a URL with neither of them clears it.
    if (!name.empty() || UrlCore::anyNumber(url)) {
      auto target = urlWorkspace(parsed, name);
      if (!target) {
        plat::logf("", plat::Level::Error, "URL: assign: no such workspace for %{public}@", *app);
        return;
      }
      bool ok = workspaceManager_.setAppWorkspace(*app, target->id);
      plat::logf("", plat::Level::Default, "URL: assign %{public}@ -> %{public}@: %{public}@", *app,
                 target->name, ok ? "done" : "refused");
    } else {
      workspaceManager_.setAppWorkspace(*app, std::nullopt);
      plat::logf("", plat::Level::Default, "URL: assign %{public}@ cleared", *app);
    }
  } else if (command == "move") {
    auto display = urlDisplay(parsed);
    if (!display) return;
    auto target = urlWorkspace(parsed, name);
    if (!target) return;
    // The window comes from the named display if there is one, so the comparison uses that
    // display's workspace, and the active workspace otherwise. A move to where the user already is
    // ends here, before a window is looked up.
    std::optional<Uuid> current = display->id ? workspaceManager_.currentWorkspace(display->id)
                                              : workspaceManager_.activeWorkspaceID();
    if (current == target->id) return;
    auto window = Pies::movableWindow(false, display->id);
    if (!window) return;
    workspaceManager_.moveWindow(window->wid, target->id, UrlCore::follows(url), true);
  } else if (command == "pie") {
    urlPie(parsed);
  }
  refreshMenu();
}

void AppDelegate::urlPie(const Parsed& parsed) {
  std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  // front() on an empty list is undefined, so with no screens the height is 0.
  double height = screens.empty() ? 0 : screens.front().frame.h;
  UrlCore::PieRequest r = UrlCore::pieRequest(parsed.url, height);
  using Action = UrlCore::PieRequest::Action;
  switch (r.action) {
    case Action::open: {
      // Any kind other than "workspace" or "app" opens the window pie.
      PieKind kind = r.kind == "workspace" ? PieKind::workspace()
                     : r.kind == "app"     ? PieKind::app()
                                           : PieKind::window(false);
      // The session is set first; the pie opens after the hotkey lock is released.
      HotkeyManager::shared().beginScripted(kind, r.sticky);
      plat::logf("Hotkeys", plat::Level::Info, "scripted pie open%{public}@",
                 r.sticky ? "" : " (held)");
      PieMenu::shared().begin(kind, 0, uint64_t{0}, false, r.at, false, false);
      break;
    }
    case Action::letGo:
      HotkeyManager::shared().scriptedLetGo();
      break;
    case Action::close:
      HotkeyManager::shared().scriptedClose();
      break;
    case Action::none:
    case Action::refreshOnly:
      break;
  }
}

// A number wins over the name and counts from 1: with three workspaces, number=3 gives index 2,
// and number=4 gives nothing even if the name would match. The name is used only when the number
// is absent, empty or not readable as one.
std::optional<Workspace> AppDelegate::urlWorkspace(const Parsed& parsed,
                                                   const std::string& name) const {
  std::optional<std::string> number = parsed.url.value("number");
  if (number && !number->empty()) {
    if (auto position = UrlCore::numberParam(parsed.url)) {
      const auto& list = workspaceManager_.workspaces();
      // The size is cast to the signed type so that the comparison stays signed; the lower bound
      // keeps 0 and negatives from becoming a huge index.
      if (*position < 1 || *position > static_cast<int64_t>(list.size())) return std::nullopt;
      return list[static_cast<size_t>(*position - 1)];
    }
  }
  return workspaceManager_.workspace(name);
}

// The answer has two levels. No value means the command must stop; a value with an empty id means
// that no particular display was asked for. Callers test the outer optional first and then pass
// the id on.
std::optional<AppDelegate::URLDisplay> AppDelegate::urlDisplay(const Parsed& parsed) const {
  std::optional<std::string> value = parsed.url.value("display");
  if (!value) return URLDisplay{};
  // When displays do not switch on their own, the parameter is ignored with a log line and the
  // command still runs.
  if (workspaceManager_.perDisplay()) {
    if (auto id = Displays::resolve(*value)) return URLDisplay{*id};
    plat::logf("", plat::Level::Error, "URL: unknown display %{private}@", *value);
    return std::nullopt;
  }
  logURL(plat::Level::Default, "URL: display ignored (Each display switches on its own is off)");
  return URLDisplay{};
}

}  // namespace vemble
