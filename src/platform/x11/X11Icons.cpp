// Applications' icons on X11: the one an application's desktop entry names, from the user's icon
// theme or the XDG icon folders, else the picture its windows publish (_NET_WM_ICON). The entry
// comes first because window managers such as openbox write their own default picture into the
// _NET_WM_ICON of every window that has none, which cannot be told from the application's own.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/painter/QtCanvas.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/core/WindowIcons.h"

namespace vemble::plat::x11 {

namespace {

// The largest the program draws an application's icon: a pie item at twice the pixels.
constexpr int kIconPixels = 128;
// At most this many 32-bit items of one window's icon list are read (a 512 × 512 picture and a
// few smaller ones).
constexpr uint32_t kIconLongs = 300'000;

Image tagged(Image image, std::string tag) {
  image.tag = std::move(tag);
  // Drawn at 64 points: the pie's largest item at twice the pixels.
  if (image.pixelWidth > 0) image.scale = std::max(1.0, image.pixelWidth / 64.0);
  return image;
}

// An entry's Icon= may name a pipe or a device, whose opening or reading would wait for a
// writer: the file is opened without waiting and read only when what was opened is a regular
// file, judged by the opened file rather than by its name.
std::optional<Image> fromFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  QFile file;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  const bool svg = path.ends_with(".svg") || path.ends_with(".svgz");
  QImageReader reader(&file, svg ? QByteArray("svg") : QByteArray());
  if (reader.format() == "svg" || svg) reader.setScaledSize(QSize(kIconPixels, kIconPixels));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return painter::toImage(image);
}

// The data folders of the XDG base directories, most important first.
std::vector<std::string> dataDirs() {
  std::vector<std::string> out;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome && *dataHome)
    out.emplace_back(dataHome);
  else if (home && *home)
    out.push_back(std::string(home) + "/.local/share");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream split(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(split, dir, ':');)
    if (!dir.empty()) out.push_back(dir);
  return out;
}

// The picture an entry's Icon= names: a file by its absolute path, else a theme's icon.
std::optional<Image> entryIcon(const std::string& icon) {
  if (icon.empty()) return std::nullopt;
  if (icon.starts_with('/')) {
    if (auto image = fromFile(icon)) return tagged(*image, "icon:" + icon);
    return std::nullopt;
  }
  // The user's theme through Qt, which knows the desktop's choice of theme.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QIcon themed = QIcon::fromTheme(QString::fromStdString(icon));
    if (!themed.isNull()) {
      QImage image = themed.pixmap(kIconPixels, kIconPixels).toImage();
      if (!image.isNull()) return tagged(painter::toImage(image), "icon:theme:" + icon);
    }
  }
  // The hicolor theme every desktop falls back on, then the old pixmaps folder.
  std::error_code ec;
  for (const std::string& dir : dataDirs()) {
    for (const std::string& path : X11Core::themeIconPaths(dir, icon, kIconPixels))
      if (std::filesystem::is_regular_file(path, ec))
        if (auto image = fromFile(path)) return tagged(*image, "icon:theme:" + icon);
  }
  if (X11Core::themeIconPaths("", icon, kIconPixels).empty()) return std::nullopt;
  for (const char* ext : {".png", ".svg", ".xpm"}) {
    std::string path = "/usr/share/pixmaps/" + icon + ext;
    if (std::filesystem::is_regular_file(path, ec))
      if (auto image = fromFile(path)) return tagged(*image, "icon:theme:" + icon);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Image> X11Apps::icon(Pid pid) {
  if (std::optional<AppInfo> app = byPid(pid); app && app->bundlePath)
    if (auto fromEntry = iconForFile(*app->bundlePath)) return fromEntry;
  std::optional<std::vector<xcb_window_t>> clients = d_.clientsOf(pid);
  if (!clients) return std::nullopt;
  XConnection& x = d_.x();
  std::vector<xcb_get_property_cookie_t> asked;
  for (xcb_window_t w : *clients) asked.push_back(askProp(x, w, x.ewmh()._NET_WM_ICON, kIconLongs));
  std::optional<Image> found;
  for (auto cookie : asked) {
    std::optional<Prop> prop = takeProp(x, cookie);
    if (found || !prop || !prop->present || prop->format != 32) continue;
    std::vector<uint32_t> data = prop->cardinals();
    auto pick = X11Core::nearestIcon(data, kIconPixels);
    if (!pick) continue;
    auto pixels = std::make_shared<std::vector<uint32_t>>(size_t{pick->width} * pick->height);
    for (size_t i = 0; i < pixels->size(); ++i)
      (*pixels)[i] = X11Core::premultiplied(data[pick->offset + i]);
    Image image;
    image.pixelWidth = static_cast<int>(pick->width);
    image.pixelHeight = static_cast<int>(pick->height);
    image.pixels = std::move(pixels);
    found = tagged(std::move(image), "icon:window");
  }
  return found;
}

std::optional<Image> X11Apps::iconForFile(std::string_view path) {
  for (const auto& e : d_.entries())
    if (e.path == path) return entryIcon(e.icon);
  return std::nullopt;
}

}  // namespace vemble::plat::x11
