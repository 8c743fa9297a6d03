#pragma once

// The window-server family over the desktop model: window lists and descriptions, Spaces, the
// session dictionary and keys posted to a process, with the failures and delays tests script.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/WindowServer.h"
#include "platform/sim/AppTable.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DisplayLayout.h"
#include "platform/sim/SessionState.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

// Lists, descriptions and frames are journaled under "ws" (the count per request is a performance
// check), and so is every posted key with its target process.
class SimWindowServer final : public WindowServer {
 public:
  SimWindowServer(DesktopContext& ctx, WindowStack& windows, AppTable& apps, DisplayLayout& layout,
                  SessionState& session)
      : ctx_(ctx), windows_(windows), apps_(apps), layout_(layout), session_(session) {}

  std::optional<std::vector<WinDesc>> list(uint32_t options, WindowID relativeTo) override;
  std::optional<std::vector<WinDesc>> describe(std::span<const WindowID> ids) override;
  std::optional<std::vector<std::pair<WindowID, Rect>>> frames(
      std::span<const WindowID> ids) override;
  std::optional<std::vector<WindowID>> above(WindowID id) override;
  int64_t levelForKey(LevelKey key) override;
  std::vector<SpaceID> spaces(WindowID id, int mask) override;
  std::optional<SpaceID> activeSpace() override;
  std::optional<std::vector<std::pair<std::string, int>>> displaySpaces() override;
  std::shared_ptr<const Dict> sessionDictionary() override;
  bool postKeyToPid(Pid pid, uint16_t key, uint64_t flags, bool down) override;

  // ---- Script ----
  void setListLatency(double seconds) { listLatency_ = seconds; }  // lists, descriptions, frames
  void setListFails(bool fails) { listFails_ = fails; }
  void setAboveSupported(bool supported) { aboveSupported_ = supported; }
  void setDisplaySpacesFails(bool fails) { displaySpacesFails_ = fails; }
  // Edits every description before it is answered (to drop or garble fields); a frame is
  // answered as the edited description tells it.
  void setDescribeHook(std::function<void(WinDesc&)> hook) { describeHook_ = std::move(hook); }
  // Key posts for which this answers true fail: journaled, answered false, delivered nowhere.
  void setKeyPostFails(std::function<bool(bool down)> fails) { keyPostFails_ = std::move(fails); }

 private:
  // Fills a description in place (in the answer's own vector, nothing to move after).
  void describeInto(WinDesc& d, const SimWindow& w, const SimApp* owner, bool onScreen) const;

  DesktopContext& ctx_;
  WindowStack& windows_;
  AppTable& apps_;
  DisplayLayout& layout_;
  SessionState& session_;
  double listLatency_ = 0;
  bool listFails_ = false, aboveSupported_ = true, displaySpacesFails_ = false;
  std::function<void(WinDesc&)> describeHook_;
  std::function<bool(bool down)> keyPostFails_;
};

}  // namespace vemble::plat::sim
