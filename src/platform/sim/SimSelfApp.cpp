/*
 * Answers for the program's own application by looking up its pid in the application table on each
 * call, so a change there shows at once. A missing entry or field gets a fixed fallback. Policy
 * and activation changes are recorded first and then made in the table.
 */
#include "platform/sim/SimSelfApp.h"

namespace vemble::plat::sim {

// Goes from the own entry's bundle path to the bundle, then to the key in its Info.plist; a gap at
// any step gives none, and the callers choose the fallback.
std::optional<std::string> SimSelfApp::plistString(const char* key) {
  const SimApp* a = apps_.find(ctx_.selfPid());
  if (!a || !a->bundlePath) return std::nullopt;
  const AppSpec* b = bundles_.find(*a->bundlePath);
  if (!b) return std::nullopt;
  const Value* v = b->infoPlist.find(key);
  return v ? asString(*v) : std::nullopt;
}

Pid SimSelfApp::pid() {
  return ctx_.selfPid();
}

std::string SimSelfApp::bundleID() {
  const SimApp* a = apps_.find(ctx_.selfPid());
  return a && a->bundleID ? *a->bundleID : "com.vemble.app";
}

std::string SimSelfApp::bundlePath() {
  const SimApp* a = apps_.find(ctx_.selfPid());
  return a && a->bundlePath ? *a->bundlePath : "";
}

std::string SimSelfApp::executablePath() {
  const SimApp* a = apps_.find(ctx_.selfPid());
  return a && a->executablePath ? *a->executablePath : "";
}

std::string SimSelfApp::version() {
  return plistString("CFBundleVersion").value_or("?");
}

std::string SimSelfApp::shortVersion() {
  return plistString("CFBundleShortVersionString").value_or("");
}

std::string SimSelfApp::name() {
  const SimApp* a = apps_.find(ctx_.selfPid());
  return a && a->name ? *a->name : "Vemble";
}

Policy SimSelfApp::policy() {
  const SimApp* a = apps_.find(ctx_.selfPid());
  return a ? a->policy : Policy::Accessory;
}

void SimSelfApp::setPolicy(Policy policy) {
  ctx_.check();
  ctx_.record("apps", "selfPolicy", "policy=" + std::to_string(static_cast<int>(policy)));
  apps_.changePolicy(ctx_.selfPid(), policy);
}

bool SimSelfApp::isActive() {
  return apps_.frontmost() == ctx_.selfPid();
}

void SimSelfApp::activate(bool ignoringOtherApps) {
  ctx_.requireMain("SelfApp::activate");
  // The flag changes only the recorded text; the application is brought to the front the same way
  // in both cases.
  ctx_.record("apps", "selfActivate", ignoringOtherApps ? "ignoringOthers" : "");
  apps_.makeFrontmost(ctx_.selfPid(), AppTable::Bring::MainAndKey);
}

void SimSelfApp::terminate() {
  ctx_.requireMain("SelfApp::terminate");
  ctx_.record("apps", "selfTerminate");
  // Nothing is stopped here: the flag is only kept for terminateRequested().
  terminateRequested_ = true;
}

}  // namespace vemble::plat::sim
