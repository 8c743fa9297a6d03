#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

class QDBusMessage;

namespace vemble::plat::host {

// The practice messages on the session bus, both ends: signals of interface "com.vemble.practice"
// at "/com/vemble/practice" named ready, closed, restore, quit and newWindow, each with one a{sv}
// argument.
// A received message is named by the process the bus daemon says sent it (the peer credentials it
// took when the sender connected), never by what the message says. Broadcast, like the names they
// replace: each receiver decides which sender it believes.
//
// Lives on the thread of Qt's main loop; `onMessage` runs there.
class PracticeBus final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kPath = "/com/vemble/practice";
  static constexpr const char* kInterface = "com.vemble.practice";

  struct Message {
    std::string name;         // "com.vemble.practice.ready", …
    long long senderPid = 0;  // 0: the bus could not say
    QVariantMap info;
  };

  PracticeBus(const QDBusConnection& bus, std::function<void(const Message&)> onMessage);
  ~PracticeBus() override;
  bool connected() const { return bus_.isConnected(); }
  // `name` is a full notice name; false when the bus is not there or the name is not one of ours.
  bool post(const std::string& name, const QVariantMap& info);

 private Q_SLOTS:
  void received(const QDBusMessage& message);

 private:
  QDBusConnection bus_;
  std::function<void(const Message&)> onMessage_;
};

// The pid a process descriptor refers to, as the kernel reports it; none once that process has
// ended (or the descriptor is not one).
std::optional<long long> pidOfPidfd(int pidfd);

}  // namespace vemble::plat::host
