#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Date.h"
#include "base/Ids.h"
#include "base/JsonFwd.h"
#include "base/Uuid.h"
#include "workspaces/Workspace.h"
#include "workspaces/core/SessionMatch.h"

// The stored session ("sessionV1") and quit records ("appQuitWindowsV1"): JSON under the shared
// coding rules of base/Json.h: UUIDs written in upper case and read in either case. Decoding is
// all or nothing; salvageSession() reads what a session that fails still gives.
namespace vemble {

// One window of the session.
struct SavedWindow {
  WindowID id = 0;  // its number when saved
  WindowPrint print;
  // The process that had it, when it could be read: a relaunch trusts the number only for a
  // window of that process. Missing in records of older builds.
  std::optional<ProcessStamp> process;
  friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

// A saved window not found yet, with the workspace it goes back to.
struct PendingWindow {
  Uuid workspace;
  WindowPrint print;
  std::optional<WindowID> id;  // always set by this program; may be missing in stored data
  friend bool operator==(const PendingWindow&, const PendingWindow&) = default;
};

// The windows one application had when it quit.
struct QuitRecord {
  Date quitAt;
  std::vector<PendingWindow> windows;
  friend bool operator==(const QuitRecord&, const QuitRecord&) = default;
};

// Bundle identifier → its quit record ("appQuitWindowsV1").
using QuitRecords = std::map<std::string, QuitRecord>;

// One snapshot of the workspace model ("sessionV1").
struct Session {
  std::vector<Workspace> workspaces;
  Uuid activeID;
  Uuid mainID;
  std::map<Uuid, double> lastActivated;  // media-clock seconds; meaningful within one boot
  int64_t colorCounter = 0;
  int64_t bootTime = 0;  // seconds since 1970 of the boot the save ran in; 0 when unknown
  Date savedAt;
  std::optional<std::vector<SavedWindow>> windows;  // missing only in records of older builds
  std::optional<std::vector<PendingWindow>> pending;
  std::optional<Date> pendingUntil;
  std::optional<std::vector<WindowID>> focusOrder;
  std::optional<std::string> loginSession;
  std::optional<std::map<std::string, Uuid>> displayCurrent;
  friend bool operator==(const Session&, const Session&) = default;
};

template <>
struct json::Coder<SavedWindow> {
  static void write(Writer& out, const SavedWindow& w);
  static SavedWindow decode(const Json& j);
};
template <>
struct json::Coder<PendingWindow> {
  static void write(Writer& out, const PendingWindow& w);
  static PendingWindow decode(const Json& j);
};
template <>
struct json::Coder<QuitRecord> {
  static void write(Writer& out, const QuitRecord& r);
  static QuitRecord decode(const Json& j);
};
template <>
struct json::Coder<Session> {
  static void write(Writer& out, const Session& s);
  static Session decode(const Json& j);
};

// The workspaces of a stored session that does not decode whole, without any window: each
// workspace whose id and name read, with its applications, colour and the rest as far as each
// reads; Main and the active workspace when they read and are listed (the active one is Main
// otherwise). No windows (an empty list), pending windows or focus order: the windows the session
// had are found again as new ones. Absent when the text is no JSON object or Main does not read.
std::optional<Session> salvageSession(std::span<const uint8_t> utf8);

}  // namespace vemble
