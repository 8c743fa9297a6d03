// The logout, restart and power-off notices on Linux, against a private D-Bus daemon on which
// stand-ins own the names of logind and the GNOME session manager. Each test waits for what it
// expects with a generous deadline; the deadline is never the assertion.
#include "platform/host/SessionNotices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/HostTestSupport.h"
#include "platform/host/SystemNoticeCenter.h"
#include "platform/qt/QtMainLoop.h"

// After the platform headers: Qt's `signals` keyword macro would rewrite their members.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

namespace vemble::plat::host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Plays the desktop's side of logout and shutdown over D-Bus and checks which notices come out.
// Each fixture test starts its own daemon, opens one connection per role, sends signals and
// compares the names gathered in `heard`. Signals arrive through Qt's event loop, so nothing is
// heard until waitFor or settle pumps it: the first waits for what must come, the second leaves
// time for what must not. Where a rightful sender exists, an intruder without the bus name sends
// the same signal first. The last test leaves D-Bus aside and queues notices on a main loop.
const QString kManagerName = "org.gnome.SessionManager";
const QString kManagerPath = "/org/gnome/SessionManager";
const QString kClientPath = "/org/gnome/SessionManager/Client7";
const QString kClientInterface = "org.gnome.SessionManager.ClientPrivate";

// Runs the event loop until `done`, or 10 s.
bool waitFor(const std::function<bool()>& done) {
  // A steady clock, so a change of the system time neither shortens nor stretches the deadline.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Returns as soon as no event is pending, with 20 ms as the upper limit, so the condition is
    // polled often.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Lets whatever is already on its way arrive.
void settle() {
  // There is no condition to end this early: it proves absence, so it takes the full 200 ms.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The session manager's side: it hands out one client path and records the answers it gets.
class FakeSessionManager : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Gets calls for the manager's path and for the client path below it, which is why the answer
  // branch also compares the path. True means the call was dealt with here; false leaves it to
  // QtDBus.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == "RegisterClient") {
      // value() yields an empty variant for a missing argument, so a short call is recorded with
      // blanks and fails the comparison instead of crashing.
      registered.push_back(message.arguments().value(0).toString().toStdString() + " " +
                           message.arguments().value(1).toString().toStdString());
      // Wrapped as an object path, because D-Bus gives paths a type of their own, distinct from
      // strings.
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kClientPath))));
      return true;
    }
    if (message.member() == "EndSessionResponse" && message.path() == kClientPath) {
      // One line per answer: true with an empty reason is recorded as ok "".
      answers.push_back(std::string(message.arguments().value(0).toBool() ? "ok" : "refused") +
                        " \"" + message.arguments().value(1).toString().toStdString() + "\"");
      // An empty reply still completes the call; without it the caller would wait for its timeout.
      connection.send(message.createReply());
      return true;
    }
    return false;
  }
  std::vector<std::string> registered;
  std::vector<std::string> answers;
};

class SessionNoticesTest : public test::WithQtApp, public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
      GTEST_SKIP() << "dbus-daemon is not installed";
    // Without forking, the daemon stays the child that TearDown can kill, and it prints its
    // address on standard output, where the lines below read it.
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(10000));
    ASSERT_TRUE(daemon_.waitForReadyRead(10000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
  }
  // Runs after a skipped or failed SetUp too, hence the check of the daemon's state. The order
  // matters: first the notices that use the connections, then the connections, then the daemon.
  void TearDown() override {
    notices_.reset();
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(10000);
    }
  }
  // QtDBus keeps connections in a process-wide table by name, and a name in use returns the
  // existing connection. The counter keeps names apart within a test, as in "logind1" and
  // "intruder2". It restarts for the next test, so TearDown must release each name or that test
  // could get a connection to a dead daemon.
  QDBusConnection connect(const QString& role) {
    QString name = role + QString::number(++connections_);
    names_.push_back(name);
    QDBusConnection c = QDBusConnection::connectToBus(address_, name);
    // An EXPECT, since the fatal ASSERT form cannot be used in a function that returns a value.
    EXPECT_TRUE(c.isConnected()) << role.toStdString();
    return c;
  }
  // The program's notices on the private bus, which stands for both the system and the session
  // bus.
  void startNotices(const std::string& startupID = "") {
    // Both handlers write to the same vector, so the order between a notice and the power-off call
    // can be checked.
    notices_ = std::make_unique<SessionNotices>(
        connect("system"), connect("session"), "vemble", startupID,
        SessionNotices::Handlers{[this](const std::string& n) { heard.push_back(n); },
                                 [this] { heard.push_back("power off"); }});
  }
  // The closing round trip keeps signals from different connections in the order of these calls:
  // the intruder's has been routed before the real owner's is sent.
  static void emitSignal(QDBusConnection& from, const QString& path, const QString& interface,
                         const QString& member, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createSignal(path, interface, member);
    m.setArguments(args);
    from.send(m);
    // A call after the signal returns once the daemon has routed the signal.
    from.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "GetId"));
  }
  void shutdownSignal(QDBusConnection& from, bool starting) {
    emitSignal(from, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
               "PrepareForShutdown", {starting});
  }

  std::vector<std::string> heard;
  std::unique_ptr<SessionNotices> notices_;

 private:
  QProcess daemon_;
  QString address_;
  std::vector<QString> names_;
  int connections_ = 0;
};

TEST_F(SessionNoticesTest, LogindsShutdownStartsTheFreezeAndItsCancelThawsIt) {
  QDBusConnection logind = connect("logind");
  // The name is taken before the notices start, so they find an owner at once.
  ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
  QDBusConnection intruder = connect("intruder");
  startNotices();
  settle();

  // A peer that does not own logind's name sends logind's signal first: it is not heard.
  shutdownSignal(intruder, true);
  shutdownSignal(logind, true);
  // One shutdown signal yields two entries, the notice and then the power-off call.
  ASSERT_TRUE(waitFor([&] { return heard.size() >= 2; }));
  // Gives an entry caused by the intruder time to arrive; a third one would break the exact match
  // below.
  settle();
  EXPECT_THAT(heard, ElementsAre("com.apple.shutdownInitiated", "power off"));

  heard.clear();
  shutdownSignal(intruder, false);
  shutdownSignal(logind, false);
  ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
  settle();
  EXPECT_THAT(heard, ElementsAre("com.apple.logoutCancelled"));
}

TEST_F(SessionNoticesTest, TheSessionManagersEndSessionQueriesAreHeardAndAnsweredAtOnce) {
  QDBusConnection manager = connect("manager");
  FakeSessionManager fake;
  // The sub-path option brings calls on the client path to the same object. It is registered
  // before the name is taken, so a client that sees the name can call it at once.
  ASSERT_TRUE(manager.registerVirtualObject(kManagerPath, &fake,
                                            QDBusConnection::VirtualObjectRegisterOption::SubPath));
  ASSERT_TRUE(manager.registerService(kManagerName));
  QDBusConnection intruder = connect("intruder");
  startNotices("autostart-42");
  // Registration completes in the event loop, and its reply carries the client path the signals
  // below are sent on.
  ASSERT_TRUE(waitFor([&] { return notices_->registeredWithSessionManager(); }));
  EXPECT_THAT(fake.registered, ElementsAre("vemble autostart-42"));
  settle();

  emitSignal(intruder, kClientPath, kClientInterface, "QueryEndSession", {0u});
  emitSignal(manager, kClientPath, kClientInterface, "QueryEndSession", {0u});
  ASSERT_TRUE(waitFor([&] { return !heard.empty() && !fake.answers.empty(); }));
  emitSignal(manager, kClientPath, kClientInterface, "EndSession", {0u});
  ASSERT_TRUE(waitFor([&] { return heard.size() >= 2 && fake.answers.size() >= 2; }));
  emitSignal(intruder, kClientPath, kClientInterface, "CancelEndSession");
  emitSignal(manager, kClientPath, kClientInterface, "CancelEndSession");
  ASSERT_TRUE(waitFor([&] { return heard.size() >= 3; }));
  settle();
  EXPECT_THAT(heard, ElementsAre("com.apple.logoutInitiated", "com.apple.logoutContinued",
                                 "com.apple.logoutCancelled"));
  // The query and the end of the session were each answered; the cancel adds a notice but no
  // answer.
  EXPECT_THAT(fake.answers, ElementsAre("ok \"\"", "ok \"\""));
}

TEST_F(SessionNoticesTest, WithoutLogindOrASessionManagerNothingIsHeard) {
  startNotices();
  settle();
  EXPECT_FALSE(notices_->registeredWithSessionManager());
  // With neither name owned there is no rightful sender, so both signals must be dropped.
  QDBusConnection intruder = connect("intruder");
  shutdownSignal(intruder, true);
  emitSignal(intruder, kClientPath, kClientInterface, "QueryEndSession", {0u});
  settle();
  EXPECT_THAT(heard, IsEmpty());
}

TEST(SessionNoticesOffline, DisconnectedBusesLeaveTheSourcesSilent) {
  test::ensureQtApp();
  std::vector<std::string> heard;
  // A failed connection still gives an object; the notices must be built, pumped and destroyed on
  // it without effect.
  QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none");
  ASSERT_FALSE(none.isConnected());
  SessionNotices notices(none, none, "vemble", "",
                         {[&](const std::string& n) { heard.push_back(n); }, [] {}});
  settle();
  EXPECT_FALSE(notices.registeredWithSessionManager());
  EXPECT_THAT(heard, IsEmpty());
  QDBusConnection::disconnectFromBus("none");
}

TEST(SystemNoticeCenter, DeliversOnTheMainQueueToObserversOfTheNameInTheirOrder) {
  test::ensureQtApp();
  qt::QtMainLoop loop;
  SystemNoticeCenter center(loop);
  std::vector<std::string> got;
  // The suffix shows whether the notice carried an object: the first delivery has none, the second
  // has one.
  Token a = center.observe("com.apple.logoutInitiated", [&](const auto& object, const Dict&) {
    got.push_back(std::string("a") + (object ? "+object" : ""));
  });
  Token other = center.observe("com.apple.logoutCancelled",
                               [&](const auto&, const Dict&) { got.push_back("other"); });
  Token b = center.observe("com.apple.logoutInitiated",
                           [&](const auto&, const Dict&) { got.push_back("b"); });
  center.deliver("com.apple.logoutInitiated");
  EXPECT_THAT(got, IsEmpty()) << "delivered as main-queue entries, not inside deliver";
  loop.runUntil([&] { return got.size() >= 2; }, 10);
  EXPECT_THAT(got, ElementsAre("a", "b"));

  // A removed observer hears nothing, also of a delivery already queued.
  got.clear();
  center.deliver("com.apple.logoutInitiated", Value(std::string("501")));
  // The delivery is already queued for both observers; dropping this token must still silence its
  // own.
  b.reset();
  // A post reaches no other process, and no observer here.
  static_cast<DistributedCenter&>(center).post("com.apple.logoutInitiated");
  loop.runUntil([&] { return !got.empty(); }, 10);
  // The wait above ends at the first entry, so a late one from "b" or from the post needs this
  // time to show.
  settle();
  EXPECT_THAT(got, ElementsAre("a+object"));
}

}  // namespace
}  // namespace vemble::plat::host
