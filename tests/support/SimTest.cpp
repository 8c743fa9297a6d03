// The order check over the simulated desktop's journal, which every suite's step-order tests use.

#include "support/SimTest.h"

namespace vemble::test {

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
