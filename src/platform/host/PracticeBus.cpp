/*
 * Maps notice names to D-Bus signal members and back by removing or adding a common prefix. The
 * constructor subscribes to each member, post() broadcasts one, and received() rebuilds the full
 * name, asks the bus daemon for the sender's pid and passes the result to the callback. The free
 * function at the end reads a pid from a process descriptor through /proc.
 */
#include "platform/host/PracticeBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

#include <fstream>
#include <string>

namespace vemble::plat::host {

namespace {

constexpr const char* kMembers[] = {"ready", "closed", "restore", "quit", "newWindow"};
constexpr std::string_view kPrefix = "com.vemble.practice.";

}  // namespace

PracticeBus::PracticeBus(const QDBusConnection& bus, std::function<void(const Message&)> onMessage)
    : bus_(bus), onMessage_(std::move(onMessage)) {
  if (!bus_.isConnected()) return;
  // No sender is named, so signals from any peer arrive. The slot is matched by its text at run
  // time: renaming received() means changing these strings and those in the destructor.
  for (const char* member : kMembers)
    bus_.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                 QString::fromLatin1(member), this, SLOT(received(QDBusMessage)));
}

PracticeBus::~PracticeBus() {
  if (!bus_.isConnected()) return;
  for (const char* member : kMembers)
    bus_.disconnect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                    QString::fromLatin1(member), this, SLOT(received(QDBusMessage)));
}

bool PracticeBus::post(const std::string& name, const QVariantMap& info) {
  if (!bus_.isConnected() || !name.starts_with(kPrefix)) return false;
  // "com.vemble.practice.ready" loses its 20-character prefix and is sent as "ready". The result
  // of send() tells that the message was queued, not that anyone received it.
  const std::string member = name.substr(kPrefix.size());
  QDBusMessage signal = QDBusMessage::createSignal(
      QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QString::fromStdString(member));
  signal << info;
  return bus_.send(signal);
}

void PracticeBus::received(const QDBusMessage& message) {
  Message m;
  m.name = std::string(kPrefix) + message.member().toStdString();
  const QList<QVariant> args = message.arguments();
  if (!args.isEmpty()) {
    const QVariant& first = args.first();
    // QtDBus leaves a container such as a{sv} still marshalled in a QDBusArgument, which toMap()
    // cannot read, so it is unpacked with qdbus_cast.
    if (first.canConvert<QDBusArgument>())
      m.info = qdbus_cast<QVariantMap>(first.value<QDBusArgument>());
    else
      m.info = first.toMap();
  }
  // Unique names are never reused on a bus, and the daemon answers with the pid it read from the
  // sender's socket when it connected.
  if (QDBusConnectionInterface* iface = bus_.interface()) {
    QDBusReply<uint> pid = iface->servicePid(message.service());
    if (pid.isValid()) m.senderPid = pid.value();
  }
  if (onMessage_) onMessage_(m);
}

std::optional<long long> pidOfPidfd(int pidfd) {
  if (pidfd < 0) return std::nullopt;
  std::ifstream in("/proc/self/fdinfo/" + std::to_string(pidfd));
  std::string line;
  while (std::getline(in, line)) {
    // The kernel writes this line only for process descriptors, so another kind of descriptor runs
    // through to the end and gives none. For "Pid:" followed by a tab and 1234, stoll skips the
    // tab and returns 1234.
    if (!line.starts_with("Pid:")) continue;
    try {
      const long long pid = std::stoll(line.substr(4));
      // -1 once the process has ended (and 0 when it lives in another pid namespace).
      if (pid > 0) return pid;
    } catch (...) {
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vemble::plat::host

#include "moc_PracticeBus.cpp"
