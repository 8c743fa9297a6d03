// The rename and colour card: a key-capable panel with the workspace's name in a text field.
#include "pies/RenameField.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "pie/draw/RenameCard.h"
#include "pies/Pies.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// Null once the workspace is gone, which can happen while the card is open.
const Workspace* find(const Uuid& id) {
  for (const Workspace& w : WorkspaceManager::shared().workspaces())
    if (w.id == id) return &w;
  return nullptr;
}

// Halves away from zero, as the card's placement is rounded.
double whole(double v) {
  return std::round(v);
}

}  // namespace

RenameField& RenameField::shared() {
  return plat::services().get<RenameField>();
}

// The subscriptions go first, because their closures use this object and must not run while it is
// being taken down.
RenameField::~RenameField() {
  resigned_.reset();
  clicked_.reset();
}

// Runs once, at the first show(); the panel and its callbacks are then reused for later cards. The
// callbacks therefore name no workspace and go by workspaceID_ at the time they run.
void RenameField::make() {
  plat::PanelSpec spec;
  spec.level = plat::panelLevel::kPopUpMenu;
  spec.ignoresMouse = false;
  spec.canBecomeKey = true;
  spec.hasShadow = true;
  spec.collection = plat::collection::kAllSpaces | plat::collection::kIgnoresCycle |
                    plat::collection::kFullScreenAuxiliary;
  panel_ = plat::panels().make(spec);
  plat::PanelFieldSpec field;
  field.frame = renameCard::kField;
  field.fontSize = 15;
  field.medium = true;
  field.placeholder = "Workspace name";
  // Submit saves; any other key the field reports cancels.
  panel_->addTextField(field,
                       [this](plat::FieldKey key) { finish(key == plat::FieldKey::submit); });
  resigned_ = panel_->onResignKey([this] { finish(true); });
  // The click is shifted by the origin of the dots, since their layout tests points in its own
  // coordinates. A click that hits no dot does nothing.
  clicked_ = panel_->onClick([this](Point at) {
    const Point d = renameCard::kDots;
    if (auto index = renameCard::kDotsLayout.hit({at.x - d.x, at.y - d.y})) pick(*index);
  });
}

void RenameField::show(const Uuid& id, ScreenPoint at) {
  const std::vector<Workspace>& list = WorkspaceManager::shared().workspaces();
  auto it = std::find_if(list.begin(), list.end(), [&](const Workspace& w) { return w.id == id; });
  if (it == list.end()) return;
  workspaceID_ = id;
  // Kept because pick() writes colours to the workspace at once; finish(false) needs this value to
  // undo them.
  originalColor_ = it->colorIndex;
  done_ = false;
  if (!panel_) make();

  look_.dark = OverlayLook::isDark();
  panel_->setDark(look_.dark);
  panel_->setFieldColor(look_.dark ? 0xFFFFFFFF : 0xFF1D1D1F);
  panel_->setFieldText(it->name);
  look_.icons.clear();
  // The running applications read now, and not left behind for a later reader.
  Pies::appsCache.reset();
  for (const Pies::StackIcon& icon : Pies::stackIcons(*it)) look_.icons.push_back(icon.icon);
  Pies::appsCache.reset();
  // List positions start at 0 and the card counts from 1, so the third workspace shows 3.
  look_.number = static_cast<int>(it - list.begin()) + 1;
  look_.color = Pies::paletteColor(it->colorIndex);
  look_.selected = static_cast<int>(it->colorIndex);

  // The screen holding the point, else the main one, else the first.
  std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  ScreenRect v{at.x - 150, at.y - 36, 300, 72};
  auto holding = std::find_if(screens.begin(), screens.end(),
                              [&](const plat::ScreenInfo& s) { return s.frame.contains(at); });
  if (holding != screens.end()) {
    v = holding->visibleFrame;
  } else if (auto main = plat::screens().mainScreen(); main && *main < screens.size()) {
    v = screens[*main].visibleFrame;
  } else if (!screens.empty()) {
    v = screens.front().visibleFrame;
  }
  const Size size = renameCard::kSize;
  // Centres the card on the point, then clamps it. With a card 300 wide and a visible frame from 0
  // to 1440, a point at 1400 gives 1250, which the upper limit 1440 - 300 - 4 cuts to 1136. The
  // upper limit is applied last, so it wins on a frame too narrow for both.
  double x = whole(std::min(std::max(at.x - size.w / 2, v.minX() + 4), v.maxX() - size.w - 4));
  double y = whole(std::min(std::max(at.y - size.h / 2, v.minY() + 4), v.maxY() - size.h - 4));
  panel_->setFrame({x, y, size.w, size.h});
  showFace();
  panel_->display();

  panel_->makeKey();
  shadow_.update(*panel_, renameCard::kRadius, !look_.dark, 0);
  // Comes after makeKey(), as the field can take typing only in a panel that has the keys. True
  // selects the whole name; pick() passes false to leave the selection alone.
  panel_->focusField(true);
}

// Builds material and face anew from look_, so callers change look_ first and then call this.
void RenameField::showFace() {
  panel_->setContent(makeMaterial(renameCard::kSize, renameCard::kRadius, look_.dark));
  plat::Layer& face = panel_->rootLayer().add("face");
  face.setFrame({0, 0, renameCard::kSize.w, renameCard::kSize.h});
  face.setContents(std::make_shared<piedraw::RenameCardView>(look_));
}

void RenameField::pick(int index) {
  if (done_ || !workspaceID_) return;
  WorkspaceManager::shared().setColor(*workspaceID_, index);
  look_.color = Pies::paletteColor(index);
  look_.selected = index;
  showFace();
  // The keys go back to the name; a selection the field still holds stays.
  if (!panel_->fieldHasKeys()) panel_->focusField(false);
}

void RenameField::finish(bool save) {
  if (done_) return;
  // Set before the panel is ordered out: that can make it resign the keys, whose callback calls
  // finish(true). After a cancel, that second call would otherwise save the typed name.
  done_ = true;
  if (workspaceID_) {
    if (save)
      rename(*workspaceID_, panel_->fieldText());
    else
      WorkspaceManager::shared().setColor(*workspaceID_, originalColor_);
  }
  workspaceID_.reset();
  shadow_.detach();
  panel_->orderOut();
}

// A blank name leaves the old one in place, and an unchanged name ends here before the duplicate
// test.
void RenameField::rename(const Uuid& id, const std::string& typed) {
  std::string name = text::trimmed(typed);
  if (name.empty()) return;
  const Workspace* w = find(id);
  if (!w || w->name == name) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  // The id is passed so that the workspace's own present name can be told apart from those of the
  // others.
  if (wm.isDuplicateName(name, id)) name = wm.uniqueName(name);
  wm.renameWorkspace(id, name);
}

}  // namespace vemble
