// Our form window (the settings window's frame) as a real Qt window on Xvfb: where the keyboard
// goes inside it when the program's requests and the window's own events interleave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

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

// A person's clicks on a page's switch or button, each one counted: the window runs its own events
// between the press and the release of a held button, and builds the page again after each
// change, under the pointer; a double click counts twice. The keyboard stays with nothing.
TEST_F(FormsOnX, EveryClickOnAPageControlCountsHoweverLongTheButtonIsHeld) {
  struct Case {
    const char* name;
    const char* control;
    bool held;         // the window's events run while the button is down
    bool doubleClick;  // the second click comes within the double-click interval
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"a switch let go at once", "switch", false, false, {"switch on", "switch off"}},
      {"a switch held", "switch", true, false, {"switch on", "switch off"}},
      {"a switch double-clicked at once", "switch", false, true, {"switch on", "switch off"}},
      {"a switch double-clicked, held", "switch", true, true, {"switch on", "switch off"}},
      {"a button held", "button", true, false, {"button", "button"}},
  };
  XTruth truth(server_->display());
  ASSERT_TRUE(truth.ok());
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Timestamps no later click can fall within, or that every one does.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(c.doubleClick ? 600000 : 0);
    auto page = [](bool on) {
      plat::FormNode toggle;
      toggle.kind = plat::FormNode::Kind::toggle;
      toggle.id = "switch";
      toggle.text = "Launch at login";
      toggle.on = on;
      plat::FormNode button;
      button.kind = plat::FormNode::Kind::button;
      button.id = "button";
      button.text = "Open System Settings…";
      plat::FormNode p;
      p.kind = plat::FormNode::Kind::column;
      p.children = {toggle, button};
      return p;
    };
    plat::qt::QtForms forms;
    plat::FormWindowSpec spec;
    spec.title = "forms-clicks-" + std::to_string(n++);
    spec.searchPlaceholder = "Search settings";
    std::vector<std::string> seen;
    std::unique_ptr<plat::FormWindow> window;
    bool on = false;
    window = forms.make(spec, [&](const plat::FormEvent& e) {
      if (e.kind == plat::FormEvent::Kind::value)
        seen.push_back(e.id + (e.value != 0 ? " on" : " off"));
      else if (e.kind == plat::FormEvent::Kind::click)
        seen.push_back(e.id);
      else
        return false;
      // The page answers every change by being built again, as the settings pages do.
      if (e.kind == plat::FormEvent::Kind::value) on = e.value != 0;
      window->setPage(page(on));
      return true;
    });
    window->setPage(page(on));
    window->show();
    window->clearFocus();
    QWidget* top = windowTitled(spec.title);
    ASSERT_TRUE(top);
    const auto id = static_cast<xcb_window_t>(top->winId());
    // Up, placed, and known to Qt where the server has it.
    ASSERT_TRUE(settle(
        [&] {
          auto r = truth.client(id);
          return r && truth.shown(id) && top->isActiveWindow() &&
                 top->mapToGlobal(QPoint(0, 0)) == QPoint(int(r->x), int(r->y));
        },
        5));
    drain();
    auto control = [&]() -> QWidget* {
      auto* w = top->findChild<QWidget*>(QString::fromUtf8(c.control));
      if (!w) return nullptr;
      auto* box = w->findChild<QCheckBox*>();
      return box ? box : w;
    };
    ASSERT_TRUE(control());
    const QPoint at = control()->mapToGlobal(control()->rect().center());
    truth.point(at.x(), at.y());
    ASSERT_TRUE(settle([&] { return QCursor::pos() == at; }, 5));
    auto click = [&] {
      truth.button(true);
      if (c.held) {
        ASSERT_TRUE(settle([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }, 5));
        drain();
      }
      truth.button(false);
    };
    click();
    ASSERT_TRUE(settle([&] { return !seen.empty(); }, 5)) << "the first click did nothing";
    click();
    settle([&] { return seen.size() >= 2; }, 5);
    drain();
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(top->focusWidget(), nullptr) << top->focusWidget()->objectName().toStdString();
    window.reset();
  }
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval);
}

}  // namespace
}  // namespace vemble::test
