#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

namespace vemble::plat {

namespace {
Platform* gPlatform = nullptr;

template <class T>
T& need(T* family, const char* name) {
  if (!family) {
    std::fprintf(stderr, "vemble: the platform has no %s\n", name);
    std::abort();
  }
  return *family;
}
}  // namespace

Platform& get() {
  return need(gPlatform, "installed platform");
}
bool installed() {
  return gPlatform != nullptr;
}
void install(Platform* platform) {
  gPlatform = platform;
}

Clock& clock() {
  return need(get().clock, "clock");
}
MainLoop& mainLoop() {
  return need(get().main, "main loop");
}
Dispatch& dispatch() {
  return need(get().dispatch, "dispatch");
}
Defaults& defaults() {
  return need(get().defaults, "user defaults");
}
Prefs& prefs() {
  return need(get().prefs, "preference domains");
}
Notifications& notes() {
  return need(get().notes, "notification centre");
}
WorkspaceEvents& workspaceEvents() {
  return need(get().workspace, "workspace events");
}
AppEvents& appEvents() {
  return need(get().appEvents, "application events");
}
DistributedCenter& distributed() {
  return need(get().distributed, "distributed centre");
}
Log& log() {
  return need(get().log, "log");
}
Accessibility& accessibility() {
  return need(get().ax, "Accessibility");
}
WindowServer& windowServer() {
  return need(get().ws, "window server");
}
FrontProcess& frontProcess() {
  return need(get().front, "front-process calls");
}
Screens& screens() {
  return need(get().screens, "screens");
}
Apps& apps() {
  return need(get().apps, "running applications");
}
Processes& processes() {
  return need(get().procs, "processes");
}
ProcessTable& processTable() {
  return need(get().ptable, "process table");
}
ActivityProbes& activityProbes() {
  return need(get().probes, "activity probes");
}
SystemInfo& system() {
  return need(get().sys, "system information");
}
Signals& signals() {
  return need(get().signals, "signals");
}
Files& files() {
  return need(get().files, "files");
}
StatusItem& statusItem() {
  return need(get().status, "status item");
}
Forms& forms() {
  return need(get().forms, "forms");
}
Alerts& alerts() {
  return need(get().alerts, "alerts");
}
Panels& panels() {
  return need(get().panels, "panels");
}
Animator& animator() {
  return need(get().animator, "animator");
}
FilePanels& filePanels() {
  return need(get().filePanels, "file panels");
}
Sounds& sounds() {
  return need(get().sounds, "sounds");
}
Haptics& haptics() {
  return need(get().haptics, "haptics");
}
LoginItems& loginItems() {
  return need(get().login, "login items");
}
KeyLayout& keyLayout() {
  return need(get().keyLayout, "keyboard layout");
}
EventTaps& eventTaps() {
  return need(get().taps, "event taps");
}
CapsLockState& capsLock() {
  return need(get().caps, "Caps Lock state");
}
KeyboardDevices& keyboardDevices() {
  return need(get().hid, "keyboard devices");
}
ListenAccess& listenAccess() {
  return need(get().listen, "listen access");
}
Multitouch& multitouch() {
  return need(get().touch, "multitouch devices");
}
SystemLook& systemLook() {
  return need(get().look, "system look");
}
UrlHandoff& urlHandoff() {
  return need(get().urlHandoff, "URL hand-off");
}
LaunchServices& launchServices() {
  return need(get().launch, "launch services");
}
Helpers& helpers() {
  return need(get().helpers, "helper programs");
}
Wallpapers& wallpapers() {
  return need(get().wallpapers, "wallpapers");
}
Browsers& browsers() {
  return need(get().browsers, "browsers");
}
Http& http() {
  return need(get().http, "HTTP");
}
FeedbackWindows& feedbackWindows() {
  return need(get().feedback, "feedback window");
}
Services& services() {
  return need(get().services, "service registry");
}

}  // namespace vemble::plat
