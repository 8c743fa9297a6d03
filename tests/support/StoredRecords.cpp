// The records the program keeps in its own defaults domain: stored as the program writes them, so
// that it reads them as its own, and read back as it wrote them.

#include <utility>

#include "base/Json.h"
#include "support/SimTest.h"

namespace vemble::test {

namespace {

// The first two keys hold JSON text as bytes; the rules are a dictionary from bundle identifier to
// workspace. Seeding and reading below must agree on these shapes.
constexpr std::string_view kSessionKey = "sessionV1";
constexpr std::string_view kQuitRecordsKey = "appQuitWindowsV1";
constexpr std::string_view kRulesKey = "appWorkspaceRulesV1";

template <class T>
std::string encoded(const T& record) {
  // A record that does not encode fails the test without stopping it, so the caller still goes on
  // to store the fallback text.
  std::optional<std::string> text = json::encode(record);
  EXPECT_TRUE(text) << "the record does not encode";
  return text.value_or("");
}

}  // namespace

std::optional<Value> SimTest::stored(const std::string& key) const {
  Dict d = world_->defaults().persistentDomain();
  // The pointer leads into the local copy of the domain, so the value is copied out before that
  // copy goes away.
  if (const Value* v = d.find(key)) return *v;
  return std::nullopt;
}

size_t SimTest::posts(std::string_view name) const {
  return world_->journal().countOf({"notes", "post", std::string(name)});
}

size_t SimTest::writes(std::string_view key) const {
  // The "=" closes the key, so a count for "sessionV1" leaves out writes to a longer key such as
  // "sessionV10".
  return world_->journal().countOf({"defaults", "set", std::string(key) + "="});
}

void SimTest::seedSession(const Session& session) {
  seedJson(std::string(kSessionKey), encoded(session));
}

void SimTest::seedQuitRecords(const QuitRecords& records) {
  seedJson(std::string(kQuitRecordsKey), encoded(records));
}

void SimTest::seedAppRules(const std::map<std::string, Uuid>& rules) {
  Dict d;
  for (const auto& [bundle, workspace] : rules) d.set(bundle, workspace.string());
  world_->defaults().seed(std::string(kRulesKey), std::move(d));
}

void SimTest::seedJson(const std::string& key, const std::string& text) {
  world_->defaults().seed(key, Bytes(text.begin(), text.end()));
}

Session SimTest::storedSession() {
  auto v = stored(std::string(kSessionKey));
  const Bytes* data = v ? asBytes(*v) : nullptr;
  // gtest's ASSERT macros cannot be used in a function that returns a value. Both failures here
  // are recorded, and the test body carries on with an empty Session.
  if (!data) {
    ADD_FAILURE() << "no session stored";
    return {};
  }
  auto s = json::decode<Session>(*data);
  EXPECT_TRUE(s) << "the stored session does not decode";
  return s.value_or(Session{});
}

QuitRecords SimTest::storedQuitRecords() const {
  auto v = stored(std::string(kQuitRecordsKey));
  // A value that is not bytes counts as absent; only bytes that fail to decode give the marker
  // record.
  if (!v || !asBytes(*v)) return {};
  return json::decode<QuitRecords>(*asBytes(*v)).value_or(QuitRecords{{"<undecodable>", {}}});
}

std::map<std::string, std::string> SimTest::storedAppRules() const {
  std::map<std::string, std::string> out;
  // An absent key and a value that is not a dictionary both read as an empty map.
  if (auto v = stored(std::string(kRulesKey)))
    if (const Dict* d = asDict(*v))
      for (const auto& e : *d) out[e.key] = asString(e.value).value_or("<not text>");
  return out;
}

json::Json SimTest::storedJson(const std::string& key) const {
  auto v = stored(key);
  if (!v || !asBytes(*v)) return nullptr;
  const Bytes& b = *asBytes(*v);
  return json::Json::parse(b.begin(), b.end());
}

std::optional<std::vector<std::string>> SimTest::storedList(const std::string& key) const {
  auto v = stored(key);
  // Kept apart from a stored empty list, which comes back as a list with no elements.
  if (!v) return std::nullopt;
  return asStringArray(*v).value_or(std::vector<std::string>{"<not a list>"});
}

}  // namespace vemble::test
