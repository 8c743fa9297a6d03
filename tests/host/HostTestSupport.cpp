#include "host/HostTestSupport.h"

#include <QApplication>

#include "app/Connections.h"

namespace vemble::test {

namespace {
// The services these tests run call their subsystems' upcalls as the program does.
[[maybe_unused]] const bool kConnected = (connectSubsystems(), true);
}  // namespace

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "test_host";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
  (void)app;
}

}  // namespace vemble::test
