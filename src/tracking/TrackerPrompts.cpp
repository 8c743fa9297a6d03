// System permission prompts: which processes are genuine system prompts, which of them show a
// window, watching them for new windows and bringing a showing one in front with the icon of the
// application it asks about. Also the check mark the status item flashes when the tracker starts.

#include <cmath>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Menus.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/StatusItem.h"
#include "platform/WindowServer.h"
#include "tracking/TrackerLayoutCalls.h"
#include "tracking/TrackerLog.h"
#include "tracking/TrackerPaths.h"
#include "tracking/WindowTracker.h"

namespace vemble {

namespace {
using tracker::kLog;

// Follows a prompt process from the start of watching to the icon stored for it. observePrompt
// attaches an accessibility observer and then calls promptAppeared once itself; the observer calls
// it again for new windows. promptAppeared waits until promptsShowing, which filters by
// isSystemPrompt, lists the process, then passes it to TrackerLayoutCalls::showPrompt and sets or
// clears its entry in promptIcons_. That icon comes from requestingAppIcon, which collects the
// prompt's texts, extracts the quoted names and looks them up among running applications and
// application folders. The delayed prompt steps check started_ again, because tracking may have
// stopped in the meantime.
constexpr std::string_view kStaticTextRole = "AXStaticText";
constexpr size_t kPromptTextLimit = 8;
constexpr int kPromptWalkDepth = 3;
constexpr size_t kPromptWalkChildren = 20;
constexpr size_t kQuotedNameLimit = 60;

// Collects the texts of a prompt window, depth first (the window is depth 0).
void walkPromptTexts(const plat::AXElement& element, int depth, std::vector<std::string>& texts) {
  // The list is shared by the whole walk and each call adds at most one text, so it never grows
  // past 8 entries. Depths 0 to 3 are read.
  if (depth > kPromptWalkDepth || texts.size() >= kPromptTextLimit) return;
  if (axString(element, plat::ax::kRole) == kStaticTextRole) {
    if (auto value = axString(element, plat::ax::kValue)) texts.push_back(*value);
  }
  auto children = plat::accessibility().copy(element, plat::ax::kChildren);
  if (!children.ok()) return;
  auto* list = std::get_if<std::vector<plat::AXElement>>(&children.value);
  if (!list) return;
  for (size_t i = 0; i < list->size() && i < kPromptWalkChildren; ++i)
    walkPromptTexts((*list)[i], depth + 1, texts);
}

// One code point of UTF-8 text at `at`, and where the next one starts; a stray byte counts as one.
char32_t codePointAt(std::string_view text, size_t at, size_t* next) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b = byte(at);
  // The lead byte gives the length: 0xE2, which starts a curly quote, has 0xE as its top four bits
  // and so means three bytes.
  size_t length = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 1;
  // A sequence cut off by the end of the text, or one with a wrong continuation byte, falls back
  // to length 1. The scan therefore always advances and never reads past the end.
  if (at + length > text.size()) length = 1;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) length = 1;
  *next = at + length;
  if (length == 1) return b;
  // The shift keeps only the payload bits of the lead byte: for length 3 the mask is 0x0F, so E2
  // 80 9C becomes 0x201C.
  char32_t cp = b & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (byte(at + i) & 0x3F);
  return cp;
}

// The runs of 1 to 60 characters between an opening quote (“ or ") and a closing one (” or "),
// found left to right as a regular expression would find them.
std::vector<std::string> quotedNames(std::string_view text) {
  auto opens = [](char32_t c) { return c == U'\u201C' || c == U'"'; };
  auto closes = [](char32_t c) { return c == U'\u201D' || c == U'"'; };
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = 0;
    char32_t c = codePointAt(text, at, &next);
    if (!opens(c)) {
      at = next;
      continue;
    }
    size_t runStart = next, scan = next, count = 0;
    bool closed = false;
    while (scan < text.size()) {
      size_t after = 0;
      char32_t d = codePointAt(text, scan, &after);
      if (closes(d)) {
        closed = true;
        break;
      }
      ++count;
      scan = after;
    }
    // The limit counts code points, not bytes, so an accented letter uses up one of the 60.
    if (closed && count >= 1 && count <= kQuotedNameLimit) {
      names.emplace_back(text.substr(runStart, scan - runStart));
      size_t after = 0;
      codePointAt(text, scan, &after);
      at = after;
    } else {
      // Resumes just after the opening quote, not after the failed run, since a later quote may
      // open a valid name. In two adjacent straight quotes the second one is tried as an opener.
      at = next;
    }
  }
  return names;
}

// A name that can stand for one entry of a folder.
bool isSinglePathComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}
}  // namespace

// ---- The check mark at start ----

void WindowTracker::flashTrust() {
  // Runs from the main loop, after the current call has returned, and so has to check again that
  // the tracker, the menu callback and the status item exist.
  plat::mainLoop().post(
      [this, alive = weak()] {
        if (!alive.lock() || !refreshMenu || !plat::get().status) return;
        refreshMenu();
        plat::StatusItem& item = plat::statusItem();
        plat::AttributedText title = item.title();
        title.text += " \u2713";
        title.menuBarFont = true;
        item.setTitle(title);
        later(
            2.0,
            [this] {
              if (refreshMenu) refreshMenu();
            },
            "WindowTracker.flashTrust end");
      },
      "WindowTracker.flashTrust");
}

// ---- Recognising prompts ----

const std::set<std::string>& WindowTracker::systemPromptBundleIDs() {
  static const std::set<std::string> ids{
      "com.apple.SecurityAgent",
      "com.apple.UserNotificationCenter",
      "com.apple.coreservices.uiagent",
      "com.apple.tcc.AuthorizationPromptService",
      "com.apple.accessibility.universalAccessAuthWarn",
      "com.apple.LocalAuthentication.UIAgent",
  };
  return ids;
}

// The bundle ID alone does not decide, since an application declares its own: the executable must
// also lie under /System/ and carry a platform signature. A process without a known path is
// refused.
bool WindowTracker::isSystemPrompt(const App& app) {
  if (!app.bundleID || !systemPromptBundleIDs().count(*app.bundleID)) return false;
  std::optional<std::string> path;
  // Standardised before the prefix test, so that /System/../tmp/x is judged as /tmp/x and fails
  // it.
  if (app.executablePath) path = tracker::standardPath(*app.executablePath);
  // The path is part of the key because pids are reused: a new process with an old pid but another
  // path gets its own verdict. Caching also limits the signature check and the error log to once
  // per key.
  std::string key = std::to_string(app.pid) + ":" + path.value_or("");
  auto& verdicts = promptVerdicts();
  if (auto cached = verdicts.find(key); cached != verdicts.end()) return cached->second;
  bool genuine = path && path->rfind("/System/", 0) == 0 && plat::apps().isPlatformSigned(*path);
  if (!genuine)
    plat::logf(kLog, plat::Level::Error, "not a system prompt: %{public}@ at %{public}@",
               *app.bundleID, path.value_or("?"));
  verdicts[key] = genuine;
  return genuine;
}

std::vector<WindowTracker::App> WindowTracker::promptsShowing() const {
  std::vector<App> candidates;
  for (const App& app : plat::apps().running())
    if (!app.terminated && isSystemPrompt(app)) candidates.push_back(app);
  // Without a candidate process the window list is not requested at all.
  if (candidates.empty()) return {};
  std::set<Pid> showing;
  if (auto list =
          plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop, 0)) {
    for (const auto& d : *list) {
      if (!d.owner || !d.bounds) continue;
      // A missing or NaN alpha counts as visible; only a known alpha of zero or less rules the
      // window out. Windows under 100 by 60 are ignored as well.
      bool seen = !d.alpha || std::isnan(*d.alpha) || *d.alpha > 0;
      if (d.bounds->width() >= 100 && d.bounds->height() >= 60 && seen) showing.insert(*d.owner);
    }
  }
  std::vector<App> out;
  for (const App& app : candidates)
    if (showing.count(app.pid)) out.push_back(app);
  return out;
}

std::optional<plat::Image> WindowTracker::requestingAppIcon(const App& prompt) const {
  std::vector<std::string> texts;
  auto windows = axWindowList(prompt.pid);
  // Both windows fill the same list, so the limit of 8 texts covers them together.
  for (size_t i = 0; i < windows.size() && i < 2; ++i) walkPromptTexts(windows[i], 0, texts);

  auto& apps = plat::apps();
  const std::string home = plat::system().home();
  const std::vector<std::string> folders{"/Applications", "/System/Applications",
                                         "/System/Applications/Utilities", home + "/Applications"};
  for (const std::string& text : texts) {
    for (std::string name : quotedNames(text)) {
      // "Safari.app" and "Safari" both end up as "Safari", which fits the running application's
      // name and lets the folder search add the suffix itself.
      if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0)
        name.resize(name.size() - 4);
      for (const App& app : apps.running()) {
        if (app.name != name || app.policy != plat::Policy::Regular) continue;
        if (auto icon = apps.icon(app.pid)) return icon;
        // Only the first regular application of that name is asked; if it has no icon, the search
        // goes on in the folders.
        break;
      }
      // The name comes from the prompt's text: it may only name an entry of these folders.
      if (!isSinglePathComponent(name)) continue;
      for (const std::string& folder : folders) {
        std::string path = folder + "/" + name + ".app";
        if (plat::files().exists(path)) return apps.iconForFile(path);
      }
    }
  }
  return std::nullopt;
}

std::optional<plat::Image> WindowTracker::promptIcon(const App& app) const {
  auto it = promptIcons_.find(app.pid);
  if (it == promptIcons_.end()) return std::nullopt;
  return it->second;
}

// ---- Watching prompts ----

void WindowTracker::observePrompt(const App& app, int attempt) {
  // Retries pass through here too, so one that comes due after the process has ended or is already
  // watched does nothing.
  if (!started_ || !runningApp(app.pid) || promptObservers_.count(app.pid)) return;
  auto& ax = plat::accessibility();
  auto made = ax.createObserver(
      app.pid, [this, alive = weak()](const plat::AXElement& element, std::string_view) {
        if (!alive.lock() || !started_) return;
        auto owner = plat::accessibility().pid(element);
        if (!owner.ok()) return;
        if (auto prompt = runningApp(owner.value)) promptAppeared(*prompt, element, 0);
      });
  if (!made.ok() || made.value.isNull()) return;
  plat::AXError added =
      ax.addNotification(made.value, ax.application(app.pid), plat::ax::kWindowCreated);
  if (added != plat::AXError::Success) {
    // Starting from attempt 0 the waits grow from 0.25 to 1.5 seconds, 5.25 in total, and the
    // seventh failure is final. The observer is stored only on success, otherwise the guard above
    // would stop the retry.
    if (attempt > 5) return;
    later((attempt + 1) * 0.25, [this, app, attempt] { observePrompt(app, attempt + 1); },
          "WindowTracker.observePrompt retry");
    return;
  }
  // Notifications are delivered only once the observer is attached to a run loop.
  ax.scheduleOnMain(made.value);
  promptObservers_[app.pid] = made.value;
  plat::logf(kLog, plat::Level::Info, "watching system prompts of %{public}@ (pid %{public}d)",
             app.bundleID.value_or("?"), app.pid);
  // A prompt may be showing already.
  promptAppeared(app, std::nullopt, 0);
}

void WindowTracker::promptAppeared(const App& app, const std::optional<plat::AXElement>& window,
                                   int attempt) {
  if (!started_ || !runningApp(app.pid)) return;
  bool showing = false;
  for (const App& shown : promptsShowing())
    if (shown.pid == app.pid) showing = true;
  // From attempt 0 this looks up to six times, 0.1 seconds apart, and gives up after half a
  // second.
  if (!showing) {
    // Its window may not be on screen yet.
    if (attempt > 4) return;
    later(
        0.1, [this, app, window, attempt] { promptAppeared(app, window, attempt + 1); },
        "WindowTracker.promptAppeared retry");
    return;
  }
  // Read before showPrompt, which may change the frontmost application, so that the log names the
  // one that was there.
  auto front = frontmost();
  std::string was = !front || !front->bundleID ? "nothing"
                    : front->pid == app.pid    ? "it already"
                                               : *front->bundleID;
  plat::logf(kLog, plat::Level::Default,
             "system prompt from %{public}@: bringing it in front (front was %{public}@)",
             app.bundleID.value_or("?"), was);
  TrackerLayoutCalls::showPrompt(app, window);
  if (auto icon = requestingAppIcon(app)) {
    promptIcons_[app.pid] = *icon;
  } else {
    // Without this the icon from an earlier prompt of the same process would be returned for this
    // one.
    promptIcons_.erase(app.pid);
  }
}

}  // namespace vemble
