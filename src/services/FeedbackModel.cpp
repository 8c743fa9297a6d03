/*
 * Carries a feedback message from the form to the server and tracks how far it has got. send()
 * checks the text, moves the phase to sending and posts the JSON; the reply reaches finish(),
 * which ends in failed or sent. A failed message can be sent again, while a sent one closes the
 * form after a short delay and reset() brings back editing. The setters and setPhase() end by
 * calling changed, which is how the form learns of new state. Callbacks that arrive later check
 * the lifetime flag before they touch the model. The mail functions at the end build a link from
 * the same version texts the upload carries.
 */
#include "services/FeedbackModel.h"

#include <memory>

#include "base/Json.h"
#include "base/Text.h"
#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/UrlHandoff.h"
#include "platform/Web.h"

namespace vemble {

namespace {

// RFC 3986: every byte but the unreserved characters is escaped, so that "&", "=", "+" and "#"
// in the message stay inside its value.
std::string percentEncoded(std::string_view text, std::string_view alsoKept = {}) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127; a signed char could index
  // outside kHex. The byte 0xE2 becomes "%E2".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || alsoKept.find(static_cast<char>(c)) != alsoKept.npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A value that is unset, not a string or only blanks counts as no setting, so callers have one
// case to handle.
std::optional<std::string> setting(std::string_view key) {
  auto v = readWith(asString, plat::defaults().get(key));
  if (!v || text::trimmed(*v).empty()) return std::nullopt;
  return text::trimmed(*v);
}

}  // namespace

FeedbackModel::FeedbackModel()
    : email_(readWith(asString, plat::defaults().get(kEmailKey)).value_or("")) {}

void FeedbackModel::setMessage(std::string text) {
  message_ = std::move(text);
  changed();
}

void FeedbackModel::setEmail(std::string text) {
  email_ = std::move(text);
  changed();
}

void FeedbackModel::setPhase(Phase phase) {
  phase_ = std::move(phase);
  changed();
}

// The sent stage counts as busy as well, so the same message can't go out twice while the form
// waits to close.
bool FeedbackModel::busy() const {
  return phase_.stage == Stage::sending || phase_.stage == Stage::sent;
}

size_t FeedbackModel::countedLength(std::string_view message) {
  size_t units = 0;
  // Characters above U+FFFF take a surrogate pair in UTF-16, so a letter followed by an emoji such
  // as U+1F600 counts 3.
  for (char32_t c : text::toUtf32(text::trimmed(message))) units += c > 0xFFFF ? 2 : 1;
  return units;
}

bool FeedbackModel::canSend() const {
  if (busy()) return false;
  size_t n = countedLength(message_);
  return n >= 1 && n <= kMaxLength;
}

// The slash is added only where it is missing: "host/api" and "host/api/" both give
// "host/api/v1/feedback".
std::optional<std::string> FeedbackModel::endpoint(std::string_view base) {
  std::string b = text::trimmed(base);
  if (b.empty()) return std::nullopt;
  if (!b.ends_with('/')) b += '/';
  return b + "v1/feedback";
}

std::optional<std::string> FeedbackModel::replyReason(std::string_view body) {
  if (body.empty()) return std::nullopt;
  // The reply may be anything, such as a proxy's HTML page. With exceptions off, bad JSON comes
  // back as a discarded value and the caller falls back to its general failure text.
  auto j = json::Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto m = j.find("message");
  if (m == j.end() || !m->is_string()) return std::nullopt;
  std::string reason = m->get<std::string>();
  if (reason.empty()) return std::nullopt;
  return reason;
}

void FeedbackModel::send() {
  if (!canSend()) return;
  std::string message = text::trimmed(message_);
  std::string email = text::trimmed(email_);
  std::optional<std::string> url = endpoint(setting(kServerKey).value_or(""));
  if (!url) {
    setPhase({Stage::failed, std::string(kNoServer)});
    return;
  }
  // The phase changes before the request goes out, so from here canSend() is false and a second
  // send() does nothing.
  setPhase({Stage::sending, {}});
  json::Json body = json::Json::object();
  body["message"] = message;
  body["app"] = FeedbackInfo::app();
  body["macos"] = FeedbackInfo::macos();
  if (!email.empty()) body["email"] = email;
  plat::HttpRequest request;
  request.method = "POST";
  request.url = *url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = json::dump(body);
  request.timeoutSeconds = kTimeout;
  std::weak_ptr<bool> alive = lifetime_;
  // The model may be gone when the reply comes, so the flag is tested before any member is used.
  // The address is captured by value: what gets remembered is the one that was sent, even if the
  // field has changed since.
  plat::http().send(std::move(request), [this, alive, email](plat::HttpReply reply) {
    auto flag = alive.lock();
    if (!flag || !*flag) return;
    // Status 200 alone means success; another 2xx code such as 204 ends in the failed phase.
    finish(reply.status == 200, replyReason(reply.body), email);
  });
}

void FeedbackModel::finish(bool ok, std::optional<std::string> why, const std::string& email) {
  if (!ok) {
    setPhase({Stage::failed, why.value_or(std::string(kGenericFailure))});
    return;
  }
  // Sending without an address also forgets the one stored earlier.
  if (!email.empty())
    plat::defaults().set(kEmailKey, Value(email));
  else
    plat::defaults().remove(kEmailKey);
  setPhase({Stage::sent, {}});
  std::weak_ptr<bool> alive = lifetime_;
  plat::mainLoop().postAfter(
      kCloseAfter,
      [this, alive] {
        auto flag = alive.lock();
        // If the user closed the form during the delay, reset() has already left the sent stage
        // and there is nothing more to close.
        if (!flag || !*flag || phase_.stage != Stage::sent) return;
        close();
        reset();
      },
      "feedback closes after it was sent");
}

// Since it acts in the sent stage only, it can be called on every closing of the window without
// losing a draft, a failure or an upload in flight.
void FeedbackModel::reset() {
  if (phase_.stage != Stage::sent) return;
  message_.clear();
  setPhase({Stage::editing, {}});
}

namespace FeedbackInfo {

std::string app() {
  plat::SelfApp& self = plat::apps().self();
  std::string shortVersion = self.shortVersion();
  std::string build = self.version();
  if (shortVersion.empty()) shortVersion = "?";
  if (build.empty()) build = "?";
  return shortVersion + " (" + build + ")";
}

std::string macos() {
  return plat::system().osVersionText();
}

std::string mailURL(std::string_view text) {
  std::string to = setting("feedbackMailAddress").value_or("");
  std::string body = std::string(text) + "\n\n\n\u2014\nVemble " + app() + ", macOS " + macos();
  // The "@" is kept for the recipient alone. In the body, line breaks become "%0A" and an "&"
  // becomes "%26", so neither can end the value early.
  return "mailto:" + percentEncoded(to, "@") + "?subject=" + percentEncoded("Vemble feedback") +
         "&body=" + percentEncoded(body);
}

void openMail(std::string_view text) {
  plat::launchServices().openURL(mailURL(text));
}

}  // namespace FeedbackInfo

}  // namespace vemble
