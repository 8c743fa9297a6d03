#pragma once

// The private front-process calls over the desktop model: process serial numbers, setting the
// front process without reordering windows, and the posted focus records.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Apps.h"
#include "platform/sim/AppTable.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

// Answers of the private front-process calls.
inline constexpr int32_t kFrontProcNotFound = -600, kFrontParamErr = -50;

// The 248-byte focus record: byte 4 = 0xF8, byte 8 = sequence (1 or 2), bytes 0x20–0x2F = 0xFF,
// byte 0x3A = 0x10, bytes 0x3C–0x3F = the window number (little-endian), every other byte 0.
// Answers the window number of a well-formed record.
std::optional<WindowID> parseFocusRecord(const std::array<uint8_t, 248>& record, uint8_t* seq);

// Every call is journaled under "front" with its answer.
//
// Rules:
// - setFront with options 0x400 and no window: the application becomes frontmost and its main
//   window key, with nothing reordered (activateWithoutRaising).
// - setFront with options 0x200 and one of its windows: key focus goes to that window (the
//   desktop icons), nothing reordered (focusDesktop).
// - Posted records are decoded and validated; a malformed one answers kFrontParamErr.
class SimFrontProcess final : public FrontProcess {
 public:
  SimFrontProcess(DesktopContext& ctx, AppTable& apps, WindowStack& windows)
      : ctx_(ctx), apps_(apps), windows_(windows) {}

  bool hasPsnLookup() override { return hasPsn_; }
  bool hasSetFront() override { return hasSetFront_; }
  bool hasPostRecord() override { return hasPost_; }
  int32_t psnForPid(Pid pid, Psn* out) override;
  int32_t setFront(const Psn& psn, WindowID window, uint32_t options) override;
  int32_t postRecord(const Psn& psn, const std::array<uint8_t, 248>& record) override;

  static constexpr int32_t kProcNotFound = kFrontProcNotFound, kParamErr = kFrontParamErr;

  // ---- Script: which private entry points the system has ----
  void setSymbols(bool psnLookup, bool setFront, bool postRecord) {
    hasPsn_ = psnLookup;
    hasSetFront_ = setFront;
    hasPost_ = postRecord;
  }

 private:
  DesktopContext& ctx_;
  AppTable& apps_;
  WindowStack& windows_;
  bool hasPsn_ = true, hasSetFront_ = true, hasPost_ = true;
};

}  // namespace vemble::plat::sim
