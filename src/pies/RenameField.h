#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Uuid.h"
#include "pie/OverlayLook.h"
#include "pie/core/RenameCard.h"
#include "platform/Canvas.h"
#include "platform/Panels.h"

namespace vemble {

// The card that renames and recolours a workspace: a 300 × 72 panel that takes typing without
// activating the program, opened where the pie was. Its name field starts with the whole name
// selected; a colour dot recolours the workspace at once; Return, or a click elsewhere, keeps the
// typed name (trimmed, made unique); Escape drops it and puts the first colour back.
//
// Main thread only.
class RenameField {
 public:
  static RenameField& shared();
  ~RenameField();

  // Opens the card for the workspace near a screen point, clamped 4 points inside the visible
  // frame of the screen holding it; nothing for a workspace that is gone.
  void show(const Uuid& workspace, ScreenPoint at);
  // Closes an open card once: saving renames to the typed text; not saving puts the colour the
  // workspace had when the card opened back.
  void finish(bool save);
  // A colour dot was clicked.
  void pick(int index);

  // The card, once it was first shown.
  plat::Panel* panel() const { return panel_.get(); }
  // The workspace being edited; none when the card is closed.
  const std::optional<Uuid>& workspace() const { return workspaceID_; }

 private:
  void make();
  void showFace();
  void rename(const Uuid& id, const std::string& typed);

  std::unique_ptr<plat::Panel> panel_;
  std::optional<Uuid> workspaceID_;
  int64_t originalColor_ = 0;
  RenameCardLook look_;
  bool done_ = true;
  ShadowPanel shadow_;
  plat::Token resigned_, clicked_;
};

}  // namespace vemble
