/*
 * Turns D-Bus signals into calls of the two handlers through one QObject, which QtDBus needs for
 * its slots. Construction subscribes to logind at once and asks the session manager for a client
 * path without waiting. When the path arrives it is stored, and only then are the three logout
 * signals connected. That stored path also marks the registration as done, addresses the answers
 * and tells the destructor whether there is anything to unregister.
 */
#include "platform/host/SessionNotices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QString>

#include <utility>

namespace vemble::plat::host {

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionManager = QStringLiteral("org.gnome.SessionManager");
const QString kSessionManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString kClientPrivate = QStringLiteral("org.gnome.SessionManager.ClientPrivate");

constexpr const char* kShutdownInitiated = "com.apple.shutdownInitiated";
constexpr const char* kLogoutInitiated = "com.apple.logoutInitiated";
constexpr const char* kLogoutContinued = "com.apple.logoutContinued";
constexpr const char* kLogoutCancelled = "com.apple.logoutCancelled";

}  // namespace

class SessionNotices::Receiver : public QObject {
  Q_OBJECT

 public:
  Receiver(const QDBusConnection& system, const QDBusConnection& session, Handlers handlers)
      : system_(system), session_(session), handlers_(std::move(handlers)) {}

  // Without a path the registration never completed, so there is nothing to withdraw. The call
  // does not wait for a reply, so a slow session manager cannot delay shutdown of the program.
  ~Receiver() override {
    if (clientPath_.isEmpty()) return;
    QDBusMessage bye = QDBusMessage::createMethodCall(kSessionManager, kSessionManagerPath,
                                                      kSessionManager, "UnregisterClient");
    bye << QVariant::fromValue(QDBusObjectPath(clientPath_));
    session_.call(bye, QDBus::NoBlock);
  }

  void watchLogind() {
    if (!system_.isConnected()) return;
    // The slot is found by its text and must keep the signal's signature, here one boolean.
    system_.connect(kLogind, kLogindPath, kLogindManager, "PrepareForShutdown", this,
                    SLOT(prepareForShutdown(bool)));
  }

  void joinSessionManager(const QString& appID, const QString& startupID) {
    if (!session_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kSessionManager, kSessionManagerPath,
                                                       kSessionManager, "RegisterClient");
    call << appID << startupID;
    // Asynchronous, so startup does not hang on an absent or slow session manager. The watcher is
    // a child of this object and dies with it, so the callback cannot run on a destroyed receiver.
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this](QDBusPendingCallWatcher* done) {
                       QDBusPendingReply<QDBusObjectPath> reply = *done;
                       // Deleted later because this code runs inside the watcher's own signal.
                       done->deleteLater();
                       // No session manager on this desktop: logouts go unannounced.
                       if (reply.isError()) return;
                       // The path must be known before connecting, because the session manager
                       // sends these signals on the client's own object and not on the manager's.
                       clientPath_ = reply.value().path();
                       session_.connect(kSessionManager, clientPath_, kClientPrivate,
                                        "QueryEndSession", this, SLOT(queryEndSession(uint)));
                       session_.connect(kSessionManager, clientPath_, kClientPrivate, "EndSession",
                                        this, SLOT(endSession(uint)));
                       session_.connect(kSessionManager, clientPath_, kClientPrivate,
                                        "CancelEndSession", this, SLOT(cancelEndSession()));
                     });
  }

  // False from construction until the reply has been handled in the event loop, and for good if
  // registration failed.
  bool registered() const { return !clientPath_.isEmpty(); }

 private Q_SLOTS:
  // The signal comes with true when the shutdown begins and with false when it is called off. The
  // notice goes out before powerOff, so its observers hear first.
  void prepareForShutdown(bool starting) {
    if (!starting) {
      notice(kLogoutCancelled);
      return;
    }
    notice(kShutdownInitiated);
    if (handlers_.powerOff) handlers_.powerOff();
  }
  void queryEndSession(uint) {
    notice(kLogoutInitiated);
    // The handler has already returned by now, so a slow one delays the answer. The session
    // manager waits for this reply before it moves on with the logout.
    answerOk();
  }
  void endSession(uint) {
    notice(kLogoutContinued);
    answerOk();
  }
  void cancelEndSession() { notice(kLogoutCancelled); }

 private:
  void notice(const char* name) {
    if (handlers_.notice) handlers_.notice(name);
  }
  // True means that ending the session is fine, and the reason text is left empty because nothing
  // is refused. Sent without waiting, as it runs inside a signal handler.
  void answerOk() {
    QDBusMessage ok = QDBusMessage::createMethodCall(kSessionManager, clientPath_, kClientPrivate,
                                                     "EndSessionResponse");
    ok << true << QString();
    session_.call(ok, QDBus::NoBlock);
  }

  QDBusConnection system_;
  QDBusConnection session_;
  Handlers handlers_;
  // Empty until the session manager accepts the program; the other methods take it as the sign of
  // registration.
  QString clientPath_;
};

SessionNotices::SessionNotices(const QDBusConnection& system, const QDBusConnection& session,
                               std::string appID, std::string startupID, Handlers handlers)
    : receiver_(std::make_unique<Receiver>(system, session, std::move(handlers))) {
  receiver_->watchLogind();
  receiver_->joinSessionManager(QString::fromStdString(appID), QString::fromStdString(startupID));
}

SessionNotices::~SessionNotices() = default;

bool SessionNotices::registeredWithSessionManager() const {
  return receiver_->registered();
}

}  // namespace vemble::plat::host

#include "SessionNotices.moc"
