#include "pies/SwitchHUD.h"

#include <algorithm>

#include "platform/Platform.h"
#include "workspaces/Displays.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

SwitchHUD& SwitchHUD::shared() {
  return plat::services().get<SwitchHUD>();
}

void SwitchHUD::followSwipe(int step, double progress) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::optional<Uuid> current = wm.currentWorkspace(Displays::underPointer());
  if (!current) return;
  const auto& list = wm.workspaces();
  auto at = std::find_if(list.begin(), list.end(), [&](const auto& w) { return w.id == *current; });
  if (at == list.end()) return;
  if (!swipeDrag_ || swipeDrag_->step != step || swipeDrag_->from != *current) {
    const auto index = (at - list.begin()) + step;
    std::optional<Uuid> toward;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(list.size()))
      toward = list[static_cast<size_t>(index)].id;
    swipeDrag_ = SwipeDrag{*current, step, toward, 0};
  }
  swipeDrag_->progress = std::clamp(progress, 0.0, 1.0);
}

void SwitchHUD::swipeEnded() {
  if (!swipeDrag_) return;
  swipeDrag_.reset();
  ++springBacks_;
}

}  // namespace vemble
