/*
 * Converts sessions and quit records to and from JSON, and recovers a usable session when the
 * strict decode fails. The strict coders throw on a missing or malformed required member, which
 * rejects the whole record. salvageSession() instead parses the same text itself and reads one
 * member at a time through lenient(), which turns a decode error into an absent value. It gives up
 * only when there is no workspace list or Main cannot be placed in it.
 */
#include "workspaces/SessionRecords.h"
#include "base/Json.h"

#include <algorithm>

namespace vemble {

void json::Coder<SavedWindow>::write(Writer& out, const SavedWindow& w) {
  ObjectWriter(out).set("id", w.id).set("print", w.print).set("process", w.process).done();
}

SavedWindow json::Coder<SavedWindow>::decode(const Json& j) {
  ObjectReader r(j);
  // The values fill the struct by position, so their order must follow the member order of
  // SavedWindow in the header. The other hand-written decoders here depend on the same match.
  return {r.required<WindowID>("id"), r.required<WindowPrint>("print"),
          r.optional<ProcessStamp>("process")};
}

void json::Coder<PendingWindow>::write(Writer& out, const PendingWindow& w) {
  ObjectWriter(out).set("workspace", w.workspace).set("print", w.print).set("id", w.id).done();
}

PendingWindow json::Coder<PendingWindow>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Uuid>("workspace"), r.required<WindowPrint>("print"),
          r.optional<WindowID>("id")};
}

void json::Coder<QuitRecord>::write(Writer& out, const QuitRecord& q) {
  ObjectWriter(out).set("quitAt", q.quitAt).set("windows", q.windows).done();
}

QuitRecord json::Coder<QuitRecord>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Date>("quitAt"), r.required<std::vector<PendingWindow>>("windows")};
}

namespace {
// Both writing and decoding go through this one table, so the two cannot disagree on a key. The
// strings are the stored format: changing one stops existing sessions from giving that member.
constexpr auto kSessionFields = std::tuple{
    json::field("workspaces", &Session::workspaces),
    json::field("activeID", &Session::activeID),
    json::field("mainID", &Session::mainID),
    json::field("lastActivated", &Session::lastActivated),
    json::field("colorCounter", &Session::colorCounter),
    json::field("bootTime", &Session::bootTime),
    json::field("savedAt", &Session::savedAt),
    json::field("windows", &Session::windows),
    json::field("pending", &Session::pending),
    json::field("pendingUntil", &Session::pendingUntil),
    json::field("focusOrder", &Session::focusOrder),
    json::field("loginSession", &Session::loginSession),
    json::field("displayCurrent", &Session::displayCurrent),
};
}  // namespace

void json::Coder<Session>::write(Writer& out, const Session& s) {
  writeFields(out, s, kSessionFields);
}

Session json::Coder<Session>::decode(const Json& j) {
  return readFields<Session>(j, kSessionFields);
}

namespace {

// The member as T when it is there and reads; absent otherwise (never throws).
template <class T>
std::optional<T> lenient(const json::Json& object, std::string_view key) {
  auto it = object.find(std::string(key));
  // A JSON null counts as a missing member, so callers apply the same default to both.
  if (it == object.end() || it->is_null()) return std::nullopt;
  try {
    return json::Coder<T>::decode(*it);
  } catch (const json::DecodeError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<Session> salvageSession(std::span<const uint8_t> utf8) {
  std::optional<json::Json> j = json::detail::parse(
      std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()), nullptr);
  if (!j || !j->is_object()) return std::nullopt;
  auto list = j->find("workspaces");
  if (list == j->end() || !list->is_array()) return std::nullopt;
  Session s;
  for (const json::Json& entry : *list) {
    if (!entry.is_object()) continue;
    std::optional<Uuid> id = lenient<Uuid>(entry, "id");
    std::optional<std::string> name = lenient<std::string>(entry, "name");
    if (!id || !name) continue;
    // Workspaces are keyed by id, so a repeated id would be ambiguous; the first readable entry
    // wins and later ones are dropped.
    if (std::any_of(s.workspaces.begin(), s.workspaces.end(),
                    [&](const Workspace& w) { return w.id == *id; }))
      continue;
    // windowIDs is left empty on purpose, in step with the empty window list set below.
    Workspace w;
    w.id = *id;
    w.name = std::move(*name);
    w.bundleIDs =
        lenient<std::vector<std::string>>(entry, "bundleIDs").value_or(std::vector<std::string>{});
    w.colorIndex = lenient<int64_t>(entry, "colorIndex").value_or(0);
    w.shortcutName = lenient<std::string>(entry, "shortcutName");
    w.safariProfile = lenient<std::string>(entry, "safariProfile");
    s.workspaces.push_back(std::move(w));
  }
  auto listed = [&](const std::optional<Uuid>& id) {
    return id && std::any_of(s.workspaces.begin(), s.workspaces.end(),
                             [&](const Workspace& w) { return w.id == *id; });
  };
  std::optional<Uuid> mainID = lenient<Uuid>(*j, "mainID");
  // An id that reads but belongs to an entry skipped above counts as unreadable. This also rejects
  // an empty list, since nothing can be listed in it.
  if (!listed(mainID)) return std::nullopt;
  s.mainID = *mainID;
  std::optional<Uuid> activeID = lenient<Uuid>(*j, "activeID");
  // If the active workspace's entry had no readable name, for example, it was skipped above and
  // Main becomes active instead.
  s.activeID = listed(activeID) ? *activeID : *mainID;
  s.lastActivated =
      lenient<std::map<Uuid, double>>(*j, "lastActivated").value_or(std::map<Uuid, double>{});
  // Without a stored counter, the number of workspaces kept is used: three salvaged entries give
  // 3.
  s.colorCounter =
      lenient<int64_t>(*j, "colorCounter").value_or(static_cast<int64_t>(s.workspaces.size()));
  s.bootTime = lenient<int64_t>(*j, "bootTime").value_or(0);
  s.savedAt = lenient<Date>(*j, "savedAt").value_or(Date{});
  s.windows.emplace();  // none known: not the record of an older build, which has no list at all
  s.loginSession = lenient<std::string>(*j, "loginSession");
  s.displayCurrent = lenient<std::map<std::string, Uuid>>(*j, "displayCurrent");
  return s;
}

}  // namespace vemble
