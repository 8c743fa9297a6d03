/*
 * Answers browser and HTTP calls from scripted state and posts each result to main_ instead of
 * calling back directly. A call that asks for something is recorded before its outcome is decided,
 * so refused and failed ones appear as well. Browser calls go both to calls_ and to the journal;
 * HTTP requests go to requests_ and the journal.
 */
#include "platform/sim/SimWeb.h"

#include <memory>

namespace vemble::plat::sim {

std::vector<std::string> SimBrowsers::htmlOpeners() {
  std::vector<std::string> out;
  for (const Entry& e : entries_)
    if (e.html) out.push_back(e.id);
  return out;
}

std::vector<Browsers::Opener> SimBrowsers::httpsOpeners() {
  std::vector<Opener> out;
  for (const Entry& e : entries_)
    if (e.https) out.push_back({e.id, e.path});
  return out;
}

void SimBrowsers::add(std::string id, std::string path, bool html, bool https) {
  entries_.push_back({std::move(id), std::move(path), html, https});
}

void SimBrowsers::setDefault(std::string path,
                             std::function<void(std::optional<std::string>)> done) {
  calls_.push_back("default " + path);
  j_.record("web", "setDefault", path);
  // A scripted refusal wins over the path lookup, leaves default_ unchanged and stays in force
  // until refuse_ is cleared.
  std::optional<std::string> error = refuse_;
  if (!error) {
    std::optional<std::string> id;
    // There is no early exit, so of several entries with one path the last added gives its id.
    for (const Entry& e : entries_)
      if (e.path == path) id = e.id;
    if (id)
      default_ = id;
    else
      error = "no application at " + path;
  }
  main_.post([done = std::move(done), error] { done(error); }, "default browser changed");
}

void SimBrowsers::open(std::string url, std::string path) {
  calls_.push_back("open " + path + " " + url);
  j_.record("web", "open", path + " " + url);
}

void SimBrowsers::openNewInstance(std::string path, std::vector<std::string> args,
                                  std::function<void(std::optional<std::string>)> done) {
  std::string call = "new " + path;
  for (const std::string& a : args) call += " " + a;
  calls_.push_back(call);
  // Dropping the four characters of "new " leaves the path and arguments for the journal.
  j_.record("web", "newInstance", call.substr(4));
  main_.post([done = std::move(done), error = failNew_] { done(error); }, "new instance");
}

void SimHttp::send(HttpRequest request, std::function<void(HttpReply)> done) {
  j_.record("web", "http", request.method + " " + request.url);
  requests_.push_back(request);
  std::optional<HttpReply> reply;
  if (handler_) reply = handler_(request);
  // The handler has already run; only delivery waits. With a time-out of 10, latency 0.05 delivers
  // the reply at 0.05, while latency 12 discards it and delivers a default HttpReply at 10.
  double after = reply ? latency_ : request.timeoutSeconds;
  if (reply && latency_ > request.timeoutSeconds) {
    reply.reset();
    after = request.timeoutSeconds;
  }
  main_.postAfter(
      after, [done = std::move(done), r = reply.value_or(HttpReply{})] { done(r); }, "http reply");
}

}  // namespace vemble::plat::sim
