/*
 * Lets a later program pass its URLs to the first through D-Bus. claim() decides which role a
 * program has; the later one calls handOff(), which reaches the exported adaptor in the first. The
 * adaptor checks the caller's user and passes the call to deliverURLs() or deliverReopen(). These
 * post to the main queue, or hold the request until onURL() or onReopen() sets a handler and
 * replays it.
 */
#include "platform/host/UrlHandoffBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <QStringList>

#include <unistd.h>

namespace vemble::plat::host {

// The exported object: the two calls and nothing else.
class UrlHandoffBus::Adaptor : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.vemble.app.Handoff")

 public:
  explicit Adaptor(UrlHandoffBus& owner) : owner_(owner) {}

 public Q_SLOTS:
  Q_SCRIPTABLE void Open(const QStringList& urls) {
    if (!fromSameUser()) return;
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(urls.size()));
    for (const QString& u : urls) list.push_back(u.toStdString());
    owner_.deliverURLs(list);
  }
  Q_SCRIPTABLE void Reopen() {
    if (!fromSameUser()) return;
    owner_.deliverReopen();
  }

 private:
  bool fromSameUser() {
    // False when the slot is called directly from C++, where there is no message and so no caller
    // to ask about.
    if (!calledFromDBus()) return false;
    QDBusConnectionInterface* bus = connection().interface();
    QDBusReply<uint> uid = bus ? bus->serviceUid(message().service()) : QDBusReply<uint>();
    if (uid.isValid() && uid.value() == ::getuid()) return true;
    // Replaces the normal empty reply, so the caller's handOff() returns this text instead of
    // taking the call as done.
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not this user's session"));
    return false;
  }
  UrlHandoffBus& owner_;
};

bool UrlHandoffBus::claim(const QDBusConnection& bus) {
  if (!bus.isConnected()) return true;
  QDBusConnectionInterface* iface = bus.interface();
  if (!iface) return true;
  // Not queueing gives an immediate answer instead of a place in line for the name, and refusing
  // replacement keeps a later program from taking it over.
  QDBusReply<QDBusConnectionInterface::RegisterServiceReply> r = iface->registerService(
      QString::fromLatin1(kService), QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  return r.isValid() && r.value() == QDBusConnectionInterface::ServiceRegistered;
}

std::optional<std::string> UrlHandoffBus::handOff(const QDBusConnection& bus,
                                                  const std::vector<std::string>& urls) {
  QDBusMessage call;
  if (urls.empty()) {
    call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Reopen"));
  } else {
    QStringList list;
    for (const std::string& u : urls) list << QString::fromStdString(u);
    call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                          QString::fromLatin1(kInterface), QStringLiteral("Open"));
    call << list;
  }
  // Blocks for at most 10 seconds. The reply confirms that the call was accepted, not that a
  // handler has run, since the receiver only queues the URLs.
  QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, 10000);
  if (reply.type() == QDBusMessage::ErrorMessage) return reply.errorMessage().toStdString();
  return std::nullopt;
}

UrlHandoffBus::UrlHandoffBus(const QDBusConnection& bus, RunLoop& main)
    : main_(main), adaptor_(std::make_unique<Adaptor>(*this)) {
  // registerObject is not const, so it is called on a copy, which shares the same connection. Only
  // slots marked Q_SCRIPTABLE are exported.
  if (bus.isConnected())
    QDBusConnection(bus).registerObject(QString::fromLatin1(kPath), adaptor_.get(),
                                        QDBusConnection::ExportScriptableSlots);
}

// Destroying the adaptor also removes it from the bus, as QtDBus drops an object when it dies.
UrlHandoffBus::~UrlHandoffBus() = default;

Token UrlHandoffBus::onURL(std::function<void(std::string)> onMain) {
  url_ = std::make_shared<std::function<void(std::string)>>(std::move(onMain));
  std::deque<std::string> early;
  // The handler is already set, so the replay posts these URLs instead of storing them again.
  early.swap(pendingURLs_);
  for (std::string& u : early) deliverURLs({u});
  return Token([this] { url_.reset(); });
}

Token UrlHandoffBus::onReopen(Task onMain) {
  reopen_ = std::make_shared<Task>(std::move(onMain));
  // Relies on reopen_ being set above: without it deliverReopen() would raise the count as fast as
  // the loop lowers it. Two early reopens give two entries.
  for (; pendingReopens_ > 0; --pendingReopens_) deliverReopen();
  return Token([this] { reopen_.reset(); });
}

void UrlHandoffBus::deliverURLs(const std::vector<std::string>& urls) {
  for (const std::string& u : urls) {
    if (!url_) {
      pendingURLs_.push_back(u);
      continue;
    }
    // The queue entry does not keep the handler alive, so one that is released before its turn is
    // not called.
    std::weak_ptr<std::function<void(std::string)>> weak = url_;
    main_.post(
        [weak, u] {
          if (auto fn = weak.lock()) (*fn)(u);
        },
        "open URL");
  }
}

void UrlHandoffBus::deliverReopen() {
  if (!reopen_) {
    ++pendingReopens_;
    return;
  }
  std::weak_ptr<Task> weak = reopen_;
  main_.post(
      [weak] {
        if (auto fn = weak.lock()) (*fn)();
      },
      "reopen");
}

}  // namespace vemble::plat::host

#include "UrlHandoffBus.moc"
