// Our form window (the settings window's frame) as a real Qt window on Xvfb: where the keyboard
// goes inside it when the program's requests and the window's own events interleave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/Forms.h"
#include "platform/qt/QtForms.h"
#include "x11/OnXFixtures.h"

namespace vemble::test {
namespace {

class FormsOnX : public QtAppOnX {
 protected:
  // Runs Qt's events until everything posted before the call has run: timers of the same
  // interval fire in the order they were started.
  static void drain() {
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  static QWidget* windowTitled(const std::string& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == QString::fromStdString(title)) return w;
    return nullptr;
  }
};

// A window comes up with the keyboard on none of its fields, but Ctrl+F handled before that
// was carried out (the program busy while the window came up) keeps the search field.
TEST_F(FormsOnX, TheSearchFieldAskedForAfterTheWindowCameUpKeepsTheKeyboard) {
  struct Case {
    const char* name;
    bool searchAfterShow;  // Ctrl+F before the window's clearing ran; else after it
    bool searchKept;
  };
  const Case cases[] = {{"asked while the window came up", true, true},
                        {"a clearing asked after the search", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::qt::QtForms forms;
    plat::FormWindowSpec spec;
    spec.title = std::string("forms-") + (c.searchAfterShow ? "early" : "late");
    spec.searchPlaceholder = "Search settings";
    auto window = forms.make(spec, [](const plat::FormEvent&) { return false; });
    if (c.searchAfterShow) {
      window->show();
      window->clearFocus();
      window->focusSearch(true);
    } else {
      window->show();
      window->focusSearch(true);
      drain();
      window->clearFocus();
    }
    drain();
    QWidget* top = windowTitled(spec.title);
    ASSERT_TRUE(top);
    QWidget* focus = top->focusWidget();
    EXPECT_EQ(focus && focus->objectName() == QStringLiteral("search"), c.searchKept);
  }
}

}  // namespace
}  // namespace vemble::test
