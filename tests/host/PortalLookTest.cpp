// Reduce Motion on Linux: the desktop's settings portal answers on a private D-Bus daemon where a
// stand-in owns the portal's name. The look never waits for the bus: it answers what it last
// heard.
#include "platform/host/PortalLook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

#include "host/HostTestSupport.h"

// After the platform headers: Qt's `signals` keyword macro would rewrite their members.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

namespace vemble::plat::host {
namespace {

const QString kPortal = "org.freedesktop.portal.Desktop";
const QString kPath = "/org/freedesktop/portal/desktop";
const QString kSettings = "org.freedesktop.portal.Settings";

// Runs the Qt event loop while it waits, because bus replies and signals are delivered through it;
// a plain sleep would never see them. A condition that already holds returns at once, and after 10
// seconds the answer is false.
bool waitUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The portal's settings: Read answers the value wrapped twice, as the portal's older call does.
class FakePortal : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Returning false leaves a message to QtDBus as not handled. An unknown key returns true,
  // because the error reply has already answered it.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kSettings || message.member() != "Read") return false;
    // Counted before the lookup, so questions about keys without a value count too. That is how
    // two stored values can go with four reads.
    ++reads;
    const auto key = std::make_pair(message.arguments().value(0).toString(),
                                    message.arguments().value(1).toString());
    auto it = values.find(key);
    if (it == values.end()) {
      connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "none"));
      return true;
    }
    QDBusVariant inner(it->second);
    connection.send(
        message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
    return true;
  }
  // Keyed by the settings namespace and then the key, in the order of Read's two arguments.
  std::map<std::pair<QString, QString>, QVariant> values;
  int reads = 0;
};

TEST(PortalLookTest, LessMotionWhenTheDesktopTurnsAnimationsOff) {
  struct Case {
    const char* name;
    PortalLook::Setting s;
    bool reduce;
  };
  // An unset field means the desktop has said nothing, which differs from `false` or 0. KDE's
  // factor scales the duration, so 2.5 is slower but still animated, and of the factors here only
  // 0 asks for less motion.
  const Case cases[] = {
      {"nothing known", {}, false},
      {"GNOME animations on", {.gnomeAnimations = true}, false},
      {"GNOME animations off", {.gnomeAnimations = false}, true},
      {"KDE at normal speed", {.kdeFactor = 1.0}, false},
      {"KDE instant", {.kdeFactor = 0.0}, true},
      {"KDE slower", {.kdeFactor = 2.5}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PortalLook::reduces(c.s), c.reduce) << c.name;
}

TEST(PortalLookTest, DarkAsThePortalElseGnomeSays) {
  struct Case {
    const char* name;
    PortalLook::Setting s;
    std::optional<bool> dark;
  };
  // The answer has three states. Scheme 1 is dark and 2 is light, and the portal's 2 wins over
  // GNOME's "prefer-dark"; 0 states no preference, so GNOME decides. GNOME's "default" gives no
  // answer rather than light.
  const Case cases[] = {
      {"nothing known", {}, std::nullopt},
      {"portal prefers dark", {.scheme = 1u}, true},
      {"portal prefers light over GNOME dark", {.scheme = 2u, .gnomeScheme = "prefer-dark"}, false},
      {"portal without preference, GNOME dark", {.scheme = 0u, .gnomeScheme = "prefer-dark"}, true},
      {"GNOME default", {.gnomeScheme = "default"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PortalLook::dark(c.s), c.dark) << c.name;
}

class PortalLookBusTest : public test::WithQtApp, public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
      GTEST_SKIP() << "dbus-daemon is not installed";
    // `--nofork` keeps the daemon as this QProcess's own child, so its state and kill() refer to
    // the real daemon. `--print-address=1` writes the bus address to standard output, where the
    // first line is read below.
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(10000));
    ASSERT_TRUE(daemon_.waitForReadyRead(10000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
  }
  // The look goes first, while the connection it watches is still open, then the connections, then
  // the daemon. This also runs after a skipped SetUp, when no daemon was started, hence the check
  // of its state.
  void TearDown() override {
    look_.reset();
    for (const QString& name : {QStringLiteral("portal"), QStringLiteral("program")})
      QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(10000);
    }
  }
  QDBusConnection bus(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

  QProcess daemon_;
  QString address_;
  std::unique_ptr<PortalLook> look_ = std::make_unique<PortalLook>();
};

TEST_F(PortalLookBusTest, ReadsTheSettingAndFollowsItsChanges) {
  FakePortal fake;
  // Animations off and a dark scheme are both the opposite of what the look answers before it has
  // heard anything, so the waits below can't pass early. KDE's factor and GNOME's own scheme stay
  // unset and get the error reply.
  fake.values[{"org.gnome.desktop.interface", "enable-animations"}] = false;
  fake.values[{"org.freedesktop.appearance", "color-scheme"}] = 1u;
  QDBusConnection portal = bus("portal");
  // The object is registered before the service name is taken, so whoever finds the portal's name
  // on the bus also finds it ready to answer.
  ASSERT_TRUE(portal.registerVirtualObject(kPath, &fake,
                                           QDBusConnection::VirtualObjectRegisterOption::SubPath));
  ASSERT_TRUE(portal.registerService(kPortal));

  EXPECT_FALSE(look_->reduceMotion()) << "nothing heard before watching";
  look_->watch(bus("program"));
  EXPECT_FALSE(look_->reduceMotion()) << "the answer is not waited for";
  ASSERT_TRUE(waitUntil([&] { return look_->reduceMotion(); }));
  ASSERT_TRUE(waitUntil([&] { return look_->prefersDark(); })) << "the portal prefers dark";
  // Both motion settings and both colour schemes.
  EXPECT_EQ(fake.reads, 4);

  // Turned back on: the portal's change notice reaches the look; asking reads nothing.
  QDBusMessage changed = QDBusMessage::createSignal(kPath, kSettings, "SettingChanged");
  // The signal carries namespace, key and value, with the value wrapped in one variant, where the
  // reply to Read has two. The look has to unwrap both forms.
  changed << QString("org.gnome.desktop.interface") << QString("enable-animations")
          << QVariant::fromValue(QDBusVariant(true));
  portal.send(changed);
  ASSERT_TRUE(waitUntil([&] { return !look_->reduceMotion(); }));
  EXPECT_EQ(fake.reads, 4);
  // KDE's factor at 0 means no animations.
  QDBusMessage kde = QDBusMessage::createSignal(kPath, kSettings, "SettingChanged");
  // GNOME's animations are on again by now, so only KDE's factor can bring reduced motion back.
  kde << QString("org.kde.kdeglobals.KDE") << QString("AnimationDurationFactor")
      << QVariant::fromValue(QDBusVariant(0.0));
  portal.send(kde);
  ASSERT_TRUE(waitUntil([&] { return look_->reduceMotion(); }));
}

TEST_F(PortalLookBusTest, WithoutAPortalNothingAsksForLessMotion) {
  look_->watch(bus("program"));
  // The expected result is that nothing changes, so there is no condition to wait for. Ten rounds
  // of events give a reply the chance to arrive and be handled before the check.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(look_->reduceMotion());
}

}  // namespace
}  // namespace vemble::plat::host
