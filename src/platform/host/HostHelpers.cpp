/*
 * Starts helper processes, tracks them by pidfd, and sends and receives named notices over D-Bus.
 * start() stores a descriptor under the child's pid, and running() and terminate() say yes only
 * for pids found there. Incoming notices are converted from Qt values, matched by name against the
 * observers and posted to the main loop; outgoing ones take the reverse conversion.
 */
#include "platform/host/HostHelpers.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>

#include <QDBusConnection>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host/Pidfd.h"
#include "platform/host/PracticeBus.h"
#include "platform/host/Reap.h"

extern char** environ;

namespace vemble::plat::host {

namespace {

QVariantMap toQt(const Dict& info) {
  QVariantMap out;
  for (const auto& [k, v] : info) {
    const QString key = QString::fromStdString(k);
    // On 64-bit Linux int64_t is long, so the explicit qlonglong makes the variant hold a LongLong
    // rather than a Long.
    if (const auto* i = std::get_if<int64_t>(&v))
      out.insert(key, QVariant::fromValue<qlonglong>(*i));
    else if (const auto* s = std::get_if<std::string>(&v))
      out.insert(key, QString::fromStdString(*s));
    else if (const auto* b = std::get_if<bool>(&v))
      out.insert(key, *b);
    else if (const auto* d = std::get_if<double>(&v))
      out.insert(key, *d);
  }
  return out;
}

Dict fromQt(const QVariantMap& info) {
  Dict out;
  for (auto it = info.begin(); it != info.end(); ++it) {
    const std::string key = it.key().toStdString();
    switch (it.value().typeId()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::ULong:
      case QMetaType::LongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::UChar:
        out.set(key, static_cast<int64_t>(it.value().toLongLong()));
        break;
      case QMetaType::ULongLong: {
        const qulonglong u = it.value().toULongLong();
        // A value above INT64_MAX, such as 9223372036854775808, has no int64_t form and is left
        // out instead of turning negative.
        if (u <= static_cast<qulonglong>(INT64_MAX)) out.set(key, static_cast<int64_t>(u));
        break;
      }
      case QMetaType::QString:
        out.set(key, it.value().toString().toStdString());
        break;
      case QMetaType::Bool:
        out.set(key, it.value().toBool());
        break;
      case QMetaType::Double:
        out.set(key, it.value().toDouble());
        break;
      default:
        break;  // nothing of the protocol travels as anything else
    }
  }
  return out;
}

}  // namespace

HostHelpers::HostHelpers(const QDBusConnection& bus, MainLoop& main,
                         std::vector<std::string> folders)
    : main_(main), folders_(std::move(folders)) {
  // observers_ is declared after bus_ and so destroyed first; a message handled during destruction
  // then fails to lock the list and returns before touching this.
  std::weak_ptr<std::vector<std::shared_ptr<Observer>>> weak = observers_;
  bus_ = std::make_unique<PracticeBus>(bus, [this, weak](const PracticeBus::Message& m) {
    auto list = weak.lock();
    if (!list) return;
    HelperNote note{m.name, static_cast<Pid>(m.senderPid), fromQt(m.info)};
    for (const auto& o : *list) {
      if (o->name != note.name) continue;
      main_.post(
          [o, note] {
            // The closure keeps the observer alive, so one removed after the post can still be
            // checked here, and its function is not called.
            if (!o->removed) o->fn(note);
          },
          "helper notice");
    }
  });
}

HostHelpers::~HostHelpers() = default;

std::string HostHelpers::executableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::optional<Pid> HostHelpers::start(const std::string& path, const std::vector<std::string>& args,
                                      std::string* error) {
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // These pointers reach into argv's strings, so argv must not change until the spawn returns. For
  // one argument -v, raw holds the path, -v and the closing null.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t child = 0;
  // Started directly, without a shell or a search of PATH.
  const int rc = ::posix_spawn(&child, path.c_str(), nullptr, nullptr, raw.data(), environ);
  // posix_spawn returns the error number itself, so errno is not consulted here.
  if (rc != 0) {
    if (error) *error = "cannot start " + path + ": " + std::strerror(rc);
    return std::nullopt;
  }
  // Unreaped until the reaper below starts, so this pid is still the child's.
  UniqueFd fd(pidfdOpen(child));
  reapInBackground(child);
  if (!fd.valid()) {
    if (error) *error = "cannot hold " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  children_[child] = std::move(fd);
  return child;
}

bool HostHelpers::running(Pid pid) {
  auto it = children_.find(pid);
  if (it == children_.end()) return false;
  pollfd p{it->second.get(), POLLIN, 0};
  // Readable once the process has ended.
  if (::poll(&p, 1, 0) != 0) return false;
  // A pid can be reused once its process is reaped, so the descriptor must still name the same
  // one.
  return pidOfPidfd(it->second.get()) == pid;
}

bool HostHelpers::terminate(Pid pid) {
  if (!running(pid)) return false;
  // The signal goes through the descriptor, so if the child ends after the check it cannot hit
  // another process that got the same pid.
  return pidfdSendSignal(children_[pid].get(), SIGTERM) == 0;
}

Token HostHelpers::observe(std::string name, std::function<void(const HelperNote&)> onMain) {
  auto o = std::make_shared<Observer>(Observer{std::move(name), std::move(onMain)});
  observers_->push_back(o);
  std::weak_ptr<std::vector<std::shared_ptr<Observer>>> weak = observers_;
  return Token([weak, o] {
    o->removed = true;
    // The token may outlive this object, hence the weak reference to the list.
    if (auto list = weak.lock()) std::erase(*list, o);
  });
}

void HostHelpers::post(std::string name, Dict info) {
  bus_->post(name, toQt(info));
}

}  // namespace vemble::plat::host
