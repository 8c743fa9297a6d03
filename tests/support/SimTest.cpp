// The checks every test on the simulated desktop runs, and the order check over its journal, which
// every suite's step-order tests use.

#include "support/SimTest.h"

namespace vemble::test {

void SimTest::checkQuits() {
  plat::sim::World& w = *world_;
  // Runs before the program's own quit takes effect, while the process table still shows who is
  // stopped. The returned text is empty when no process is, and otherwise names the pids, as in
  // "12, 15".
  w.journal().beforeEffect("apps", "selfTerminate", [&w](const plat::sim::Effect&) {
    std::string stopped;
    for (Pid pid : w.processTable().listPids())
      if (w.processTable().isStopped(pid))
        stopped += (stopped.empty() ? "" : ", ") + std::to_string(pid);
    return stopped.empty() ? std::string()
                           : "the program quits with process " + stopped + " still stopped";
  });
}

// The handler captures this, and reports_ is declared before previous_, so the vector exists
// before a report can arrive. Nested captures must end in reverse order.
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
    // One entry cannot serve two patterns: after a match at 4 the next search starts at 5.
    from = at + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vemble::test
