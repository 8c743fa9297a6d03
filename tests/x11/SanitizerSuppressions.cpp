// libxkbcommon-x11 copies the keymap's names with strndup over text the X reply does not end with
// a NUL. That is sound (strndup stops at the length), but strict string checks read it as an
// overflow; only that library's calls are excused.

extern "C" const char* __asan_default_suppressions();

extern "C" const char* __asan_default_suppressions() {
  return "interceptor_via_lib:libxkbcommon-x11.so\n";
}

// A Qt application on the X server (the panels' test) opens D-Bus for the desktop's services;
// libdbus keeps a little of that for the life of the process. The HEVC encoder the wallpaper
// tests write their pictures with keeps a few of its buffers.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig\nleak:libx265.so\n";
}
