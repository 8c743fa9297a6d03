#pragma once

#include <memory>

#include "platform/Services.h"

namespace vemble::plat {

struct Clock;
struct MainLoop;
struct Dispatch;
struct Defaults;
struct Prefs;
struct Notifications;
struct WorkspaceEvents;
struct AppEvents;
struct DistributedCenter;
struct Log;
struct Accessibility;
struct WindowServer;
struct FrontProcess;
struct Screens;
struct Apps;
struct Processes;
struct ProcessTable;
struct ActivityProbes;
struct SystemInfo;
struct Signals;
struct Files;
struct StatusItem;
struct Alerts;
struct Panels;
struct Animator;
struct FilePanels;
struct Sounds;
struct Haptics;
struct LoginItems;
struct KeyLayout;
struct EventTaps;
struct EventMonitors;
struct CapsLockState;
struct KeyboardDevices;
struct ListenAccess;
struct Multitouch;
struct SystemLook;
struct UrlHandoff;
struct LaunchServices;
struct Forms;
struct Helpers;
struct Wallpapers;
struct Browsers;
struct Http;
struct FeedbackWindows;

// One implementation of every platform family. Families a backend does not provide are null;
// the accessors below fail loudly when a Part reaches for one.
struct Platform {
  Clock* clock = nullptr;
  MainLoop* main = nullptr;
  Dispatch* dispatch = nullptr;
  Defaults* defaults = nullptr;
  Prefs* prefs = nullptr;
  Notifications* notes = nullptr;
  WorkspaceEvents* workspace = nullptr;
  AppEvents* appEvents = nullptr;
  DistributedCenter* distributed = nullptr;
  Log* log = nullptr;
  Accessibility* ax = nullptr;
  WindowServer* ws = nullptr;
  FrontProcess* front = nullptr;
  Screens* screens = nullptr;
  Apps* apps = nullptr;
  Processes* procs = nullptr;
  ProcessTable* ptable = nullptr;
  ActivityProbes* probes = nullptr;
  SystemInfo* sys = nullptr;
  Signals* signals = nullptr;
  Files* files = nullptr;
  StatusItem* status = nullptr;
  Alerts* alerts = nullptr;
  Panels* panels = nullptr;
  Animator* animator = nullptr;
  FilePanels* filePanels = nullptr;
  Sounds* sounds = nullptr;
  Haptics* haptics = nullptr;
  LoginItems* login = nullptr;
  KeyLayout* keyLayout = nullptr;
  EventTaps* taps = nullptr;
  EventMonitors* monitors = nullptr;  // none where the desktop reports no input
  CapsLockState* caps = nullptr;
  KeyboardDevices* hid = nullptr;
  ListenAccess* listen = nullptr;
  Multitouch* touch = nullptr;
  SystemLook* look = nullptr;
  UrlHandoff* urlHandoff = nullptr;
  LaunchServices* launch = nullptr;
  Forms* forms = nullptr;
  Helpers* helpers = nullptr;
  Wallpapers* wallpapers = nullptr;
  Browsers* browsers = nullptr;
  Http* http = nullptr;
  FeedbackWindows* feedback = nullptr;
  // The service singletons of this platform's program.
  Services* services = nullptr;
};

// The installed platform; set once before any service runs (a simulated world installs its own).
Platform& get();
bool installed();
void install(Platform* platform);

Clock& clock();
MainLoop& mainLoop();
Dispatch& dispatch();
Defaults& defaults();
Prefs& prefs();
Notifications& notes();
WorkspaceEvents& workspaceEvents();
AppEvents& appEvents();
DistributedCenter& distributed();
Accessibility& accessibility();
WindowServer& windowServer();
FrontProcess& frontProcess();
Screens& screens();
Apps& apps();
Processes& processes();
ProcessTable& processTable();
ActivityProbes& activityProbes();
SystemInfo& system();
Signals& signals();
Files& files();
StatusItem& statusItem();
Alerts& alerts();
Panels& panels();
Animator& animator();
FilePanels& filePanels();
Sounds& sounds();
Haptics& haptics();
LoginItems& loginItems();
KeyLayout& keyLayout();
EventTaps& eventTaps();
CapsLockState& capsLock();
KeyboardDevices& keyboardDevices();
ListenAccess& listenAccess();
Multitouch& multitouch();
SystemLook& systemLook();
UrlHandoff& urlHandoff();
LaunchServices& launchServices();
Forms& forms();
Helpers& helpers();
Wallpapers& wallpapers();
Browsers& browsers();
Http& http();
FeedbackWindows& feedbackWindows();
Services& services();

}  // namespace vemble::plat
