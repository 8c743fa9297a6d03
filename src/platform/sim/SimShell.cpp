/*
 * Plays the user's side of the program's menu-bar item, menus, alerts, URL hand-off and file
 * chooser from scripted input. Clicks, URLs and reopen requests are posted to the main loop and
 * reach their handler only when it runs the entry. Menus and alerts instead block: they take the
 * oldest scripted answer, run the main loop in a tracking or modal mode for the answer's delay,
 * then resolve the answer against what was shown. Answers must therefore be queued before the menu
 * or alert opens.
 */
#include "platform/sim/SimShell.h"

#include <sstream>

namespace vemble::plat::sim {

namespace {

// The marks come in this fixed order and other bits are ignored: 0x120000 gives "⇧⌘".
std::string modifierText(uint64_t mods) {
  std::string s;
  if (mods & 0x40000) s += "⌃";
  if (mods & 0x80000) s += "⌥";
  if (mods & 0x20000) s += "⇧";
  if (mods & 0x100000) s += "⌘";
  return s;
}

// Writes depth first, two spaces per level. A disabled item "Quit" at depth 1 with key "q" and
// mask 0x100000 becomes "  Quit  ⌘q  (off)".
void renderItems(std::ostringstream& os, const std::vector<MenuItem>& items, int depth) {
  for (const MenuItem& item : items) {
    os << std::string(static_cast<size_t>(depth) * 2, ' ');
    if (item.separator) {
      os << "-\n";
      continue;
    }
    if (item.attributed && item.attributed->leadingImage)
      os << "[" << item.attributed->leadingImage->tag << "] ";
    os << item.title;
    // keyText wins over the key equivalent and is written as it stands, without modifier marks.
    if (!item.keyText.empty())
      os << "  " << item.keyText;
    else if (!item.keyEquivalent.empty())
      os << "  " << modifierText(item.modifierMask) << item.keyEquivalent;
    if (item.checked) os << "  ✓";
    if (!item.enabled) os << "  (off)";
    os << "\n";
    renderItems(os, item.submenu, depth + 1);
  }
}

// Searches depth first, so with duplicate titles a match inside an earlier submenu beats a later
// top-level item. The pointer refers into the given items and is valid only as long as they are.
const MenuItem* findTitled(const std::vector<MenuItem>& items, const std::string& title) {
  for (const MenuItem& item : items) {
    if (!item.separator && item.title == title) return &item;
    if (const MenuItem* inner = findTitled(item.submenu, title)) return inner;
  }
  return nullptr;
}

}  // namespace

// ---- Status item ----

void SimStatusItem::touch() {
  // The first setter or onClick creates the item, so "create" is journaled once and ahead of that
  // first change.
  if (!exists_) j_.record("status", "create");
  exists_ = true;
}

void SimStatusItem::setImage(const Image& image, bool isTemplate) {
  touch();
  image_ = image;
  template_ = isTemplate;
  j_.record("status", "image", image.tag + (isTemplate ? " template" : ""));
}

void SimStatusItem::setTitle(const AttributedText& title) {
  touch();
  title_ = title;
  j_.record("status", "title", title.text);
}

void SimStatusItem::setToolTip(std::string tip) {
  touch();
  toolTip_ = std::move(tip);
  j_.record("status", "tooltip", toolTip_);
}

void SimStatusItem::setAccessibilityLabel(std::string label) {
  touch();
  label_ = std::move(label);
  j_.record("status", "label", label_);
}

void SimStatusItem::setImagePosition(ImagePosition position) {
  touch();
  position_ = position;
  j_.record("status", "position", position == ImagePosition::Leading ? "leading" : "image only");
}

void SimStatusItem::setVisible(bool visible) {
  touch();
  visible_ = visible;
  j_.record("status", "visible", visible ? "true" : "false");
}

void SimStatusItem::setDot(std::optional<Rect> frame) {
  touch();
  dot_ = frame;
  std::ostringstream os;
  if (frame) os << frame->x << ", " << frame->y << ", " << frame->w << ", " << frame->h;
  j_.record("status", "dot", frame ? os.str() : "none");
}

Token SimStatusItem::onClick(Task fn) {
  touch();
  click_ = std::make_shared<Task>(std::move(fn));
  std::weak_ptr<Task> weak = click_;
  return Token([this, weak] {
    // A later onClick replaces click_, and the comparison keeps an old token from removing the
    // newer handler. The token's action uses this item, so the item must still exist when it runs.
    if (weak.lock() == click_) click_.reset();
  });
}

void SimStatusItem::click() {
  j_.record("status", "click");
  // Bound to the handler present at the click: if that one is released or replaced before the
  // entry runs, nothing is called, not even the new handler.
  std::weak_ptr<Task> weak = click_;
  main_.post(
      [weak] {
        if (auto fn = weak.lock()) (*fn)();
      },
      "status item click");
}

void SimStatusItem::chooseNext(std::string title, double after) {
  answers_.push_back({std::move(title), after});
}

void SimStatusItem::dismissNext(double after) {
  answers_.push_back({std::nullopt, after});
}

std::optional<MenuChoice> SimStatusItem::popUp(const MenuModel& menu) {
  if (!main_.isCurrent()) s_.fault("the status menu was opened off the main thread");
  // Kept and journaled before the answer is looked for, so a menu without an answer is still on
  // record.
  shown_.push_back(menu);
  j_.record("status", "menu", render(menu));
  if (answers_.empty()) s_.fault("a menu opened with no scripted answer:\n" + render(menu));
  Answer answer = answers_.front();
  // Removed before the loop runs, because work done during the wait may open another menu, which
  // must take the next answer and not this one.
  answers_.pop_front();
  main_.runFor(answer.after, Mode::EventTracking);
  if (!answer.title) {
    j_.record("status", "menuClosed");
    return std::nullopt;
  }
  // Looked up only after the wait, by exact title and in submenus too. A title that is absent or
  // belongs to a disabled item is a fault.
  const MenuItem* item = findTitled(menu.items, *answer.title);
  if (!item) s_.fault("no menu item titled '" + *answer.title + "' in:\n" + render(menu));
  if (!item->enabled) s_.fault("the menu item '" + *answer.title + "' is disabled");
  j_.record("status", "choose", item->title);
  // The action is only handed back; carrying it out is left to the caller.
  return MenuChoice{item->action, item->represented};
}

std::optional<ScreenRect> SimStatusItem::buttonWindowFrame() {
  if (!exists_) return std::nullopt;
  // A fixed frame that does not depend on image, title or visibility; only an item not yet created
  // has none.
  return ScreenRect{1200, 876, 60, 24};
}

std::optional<Rect> SimStatusItem::imageRectInButton() {
  if (!exists_) return std::nullopt;
  return Rect{6, 3, 18, 18};
}

void SimStatusItem::setMainMenu(const MenuModel& menu) {
  // Does not call touch(), so setting the main menu does not create the menu-bar item.
  mainMenu_ = menu;
  j_.record("status", "mainMenu", render(menu));
}

std::string SimStatusItem::render(const MenuModel& menu) {
  std::ostringstream os;
  renderItems(os, menu.items, 0);
  return os.str();
}

// ---- Alerts ----

void SimAlerts::answerNext(std::string button, std::optional<std::string> text, double after) {
  answers_.push_back({std::move(button), std::move(text), after});
}

void SimAlerts::answerNextByKey(int64_t keyCode, double after) {
  // The key sends runModal down its key branch, where neither button title nor text is used.
  answers_.push_back({"", std::nullopt, after, keyCode});
}

AlertResult SimAlerts::runModal(const AlertSpec& spec) {
  if (!main_.isCurrent()) s_.fault("an alert was run off the main thread");
  shown_.push_back(spec);
  // One line for both the journal and the fault messages, such as "Quit? | Unsaved work [OK]
  // [Cancel]".
  std::string content = spec.message + " | " + spec.info;
  for (const AlertButton& b : spec.buttons) content += " [" + b.title + "]";
  if (spec.accessory) content += " field '" + spec.accessory->initialText + "'";
  j_.record("alerts", "show", content);
  if (answers_.empty()) s_.fault("an alert with no scripted answer: " + content);
  Answer answer = answers_.front();
  answers_.pop_front();
  main_.runFor(answer.after, Mode::ModalPanel);
  AlertResult result;
  if (answer.key) {
    // Maps the key code to a button index; if a code is listed twice, the last pair wins.
    for (const auto& [code, button] : spec.keyButtons)
      if (code == *answer.key) result.button = button;
    if (result.button < 0 || result.button >= static_cast<int>(spec.buttons.size())) {
      s_.fault("the alert does not end on key " + std::to_string(*answer.key) + ": " + content);
      // Keeps an index beyond the button list from reaching the caller, who sees -1 for no button.
      result.button = -1;
    }
    j_.record("alerts", "answer", "key " + std::to_string(*answer.key));
    return result;
  }
  // The loop does not stop at a match, so of two buttons with the same title the later one is
  // pressed.
  for (size_t i = 0; i < spec.buttons.size(); ++i)
    if (spec.buttons[i].title == answer.button) result.button = static_cast<int>(i);
  if (result.button < 0) s_.fault("no button '" + answer.button + "' on the alert: " + content);
  // Text is filled in only for an alert with a field; without scripted text the user is taken to
  // have left the initial text alone.
  if (spec.accessory) result.text = answer.text.value_or(spec.accessory->initialText);
  j_.record("alerts", "answer", answer.button + (spec.accessory ? " '" + result.text + "'" : ""));
  return result;
}

// ---- URL hand-off ----

Token SimUrlHandoff::onURL(std::function<void(std::string)> onMain) {
  url_ = std::make_shared<std::function<void(std::string)>>(std::move(onMain));
  return Token([this] { url_.reset(); });
}

Token SimUrlHandoff::onReopen(Task onMain) {
  reopen_ = std::make_shared<Task>(std::move(onMain));
  return Token([this] { reopen_.reset(); });
}

void SimUrlHandoff::open(std::vector<std::string> urls) {
  for (std::string& url : urls) {
    // Journaled before the URL is moved into the queued entry. Each URL gets its own entry, which
    // keeps the given order.
    j_.record("handoff", "url", url);
    std::weak_ptr<std::function<void(std::string)>> weak = url_;
    main_.post(
        [weak, url = std::move(url)] {
          if (auto fn = weak.lock()) (*fn)(url);
        },
        "open URL");
  }
}

void SimUrlHandoff::reopen() {
  j_.record("handoff", "reopen");
  std::weak_ptr<Task> weak = reopen_;
  main_.post(
      [weak] {
        if (auto fn = weak.lock()) (*fn)();
      },
      "reopen");
}

bool SimLaunchServices::openURL(std::string_view url) {
  opened_.emplace_back(url);
  j_.record("launch", "openURL", std::string(url));
  return true;
}

std::optional<std::string> SimFilePanels::chooseApplication(std::string startFolder,
                                                            std::string message) {
  j_.record("filePanels", "chooseApplication", startFolder);
  shown_.push_back(std::move(message));
  if (answers_.empty()) return std::nullopt;
  // A scripted none means cancelled and gives the caller the same result as an empty queue.
  std::optional<std::string> path = std::move(answers_.front());
  answers_.pop_front();
  return path;
}

}  // namespace vemble::plat::sim
