#pragma once

#include <functional>
#include <memory>
#include <string>

class QDBusConnection;

namespace vemble::plat::host {

// The system's notices that the login session is ending, from their real sources only:
//  - logind's PrepareForShutdown on the system bus: true when a restart or power-off begins (the
//    shutdown notice, then the power-off notice), false when it was called off (the cancel
//    notice);
//  - the desktop session manager's end-session query on the session bus, where the desktop has
//    one (GNOME's org.gnome.SessionManager, which the program joins as a client):
//    QueryEndSession starts a logout, EndSession continues it, CancelEndSession calls it off.
//    Each query is answered "ok" at once, so the program never holds a logout up.
// Signals count only when they come from the owner of the source's well-known name (the match
// names the sender, and QtDBus checks it against the name's current owner): no other peer on
// either bus can send them. Notice names are those of the distributed centre
// ("com.apple.logoutInitiated", ...); none carries an object, so each concerns this user.
//
// Construct and destroy on the main thread after the Qt application exists; the handlers run
// there. A bus that is not connected leaves its source silent.
class SessionNotices {
 public:
  struct Handlers {
    std::function<void(const std::string& notice)> notice;
    std::function<void()> powerOff;
  };

  // `appID` names the program to the session manager; `startupID` is the id the session manager
  // gave an application it started (empty otherwise).
  SessionNotices(const QDBusConnection& system, const QDBusConnection& session, std::string appID,
                 std::string startupID, Handlers handlers);
  ~SessionNotices();
  SessionNotices(const SessionNotices&) = delete;
  SessionNotices& operator=(const SessionNotices&) = delete;

  // The session manager accepted the program as a client.
  bool registeredWithSessionManager() const;

 private:
  class Receiver;
  std::unique_ptr<Receiver> receiver_;
};

}  // namespace vemble::plat::host
