#include "support/SimTest.h"

namespace vemble::test {

std::optional<Value> SimTest::stored(const std::string& key) const {
  Dict d = world_->defaults().persistentDomain();
  if (const Value* v = d.find(key)) return *v;
  return std::nullopt;
}

size_t SimTest::posts(std::string_view name) const {
  return world_->journal().countOf({"notes", "post", std::string(name)});
}

size_t SimTest::writes(std::string_view key) const {
  return world_->journal().countOf({"defaults", "set", std::string(key) + "="});
}

FaultCapture::FaultCapture()
    : previous_(plat::sim::setFaultHandler(
          [this](const std::string& report) { reports_.push_back(report); })) {}

FaultCapture::~FaultCapture() {
  plat::sim::setFaultHandler(std::move(previous_));
}

::testing::AssertionResult inOrder(const plat::sim::Journal& journal,
                                   std::initializer_list<plat::sim::Journal::Pattern> patterns) {
  size_t from = 0;
  for (auto& p : patterns) {
    size_t at = journal.find(p, from);
    if (at == std::string::npos)
      return ::testing::AssertionFailure()
             << "no " << p.family << "." << p.verb << " \"" << p.argsPart << "\" after entry "
             << from << "; journal:\n"
             << journal.render();
    from = at + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vemble::test
