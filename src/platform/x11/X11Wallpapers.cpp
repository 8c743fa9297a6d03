#include "platform/x11/X11Wallpapers.h"

#include <xcb/xcb.h>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Screens.h"

namespace vemble::plat::x11 {

namespace {

constexpr double kConfiguredFor = 5;

xcb_atom_t atomNamed(XConnection& x, const char* name) {
  auto cookie = xcb_intern_atom(x.c(), 1, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(x.c(), cookie, nullptr);
  if (!r) return XCB_ATOM_NONE;
  xcb_atom_t a = r->atom;
  free(r);  // NOLINT: xcb's allocation
  return a;
}

// A command's first line of output; none when it cannot run.
std::optional<std::string> firstLine(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");  // NOLINT: a fixed command of ours
  if (!p) return std::nullopt;
  char buffer[4096];
  std::string out;
  if (std::fgets(buffer, sizeof buffer, p)) out = buffer;
  int status = pclose(p);
  if (status != 0 || out.empty()) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// gsettings prints strings quoted.
std::string unquoted(std::string s) {
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') s = s.substr(1, s.size() - 2);
  return s;
}

std::string pathOfUri(const std::string& uri) {
  if (!uri.starts_with("file://")) return uri;
  return QUrl::fromPercentEncoding(QByteArray::fromStdString(uri.substr(7))).toStdString();
}

// Xfce keeps the picture of each monitor and workspace; the first one named is taken.
std::optional<std::string> xfcePicture() {
  std::string config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) {
    config = c;
  } else if (const char* h = std::getenv("HOME")) {
    config = std::string(h) + "/.config";
  }
  std::ifstream in(config + "/xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  static const std::regex kLastImage(R"re(name="last-image"\s+type="string"\s+value="([^"]+)")re");
  std::smatch m;
  std::string all = text.str();
  if (!std::regex_search(all, m, kLastImage)) return std::nullopt;
  return m[1].str();
}

bool onGnome() {
  const char* d = std::getenv("XDG_CURRENT_DESKTOP");
  return d && std::strstr(d, "GNOME");
}

std::optional<uint32_t> colourOf(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
  char* end = nullptr;
  unsigned long v = std::strtoul(hex.c_str() + 1, &end, 16);
  if (*end) return std::nullopt;
  return 0xff000000u | static_cast<uint32_t>(v);
}

Image fromQImage(const QImage& in) {
  QImage img = in.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  auto px = std::make_shared<std::vector<uint32_t>>(static_cast<size_t>(img.width()) *
                                                    static_cast<size_t>(img.height()));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    std::copy(row, row + img.width(), px->begin() + static_cast<ptrdiff_t>(y) * img.width());
  }
  Image out;
  out.tag = "wallpaper";
  out.pixelWidth = img.width();
  out.pixelHeight = img.height();
  out.pixels = std::move(px);
  return out;
}

}  // namespace

std::unique_ptr<X11Wallpapers> X11Wallpapers::open(const std::string& display) {
  std::string why;
  auto x = XConnection::open(display, &why);
  if (!x) return nullptr;
  return std::unique_ptr<X11Wallpapers>(new X11Wallpapers(std::move(x)));
}

uint32_t X11Wallpapers::rootPixmap() {
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    xcb_atom_t a = atomNamed(*x_, name);
    if (a == XCB_ATOM_NONE) continue;
    auto prop = takeProp(*x_, askProp(*x_, x_->root(), a, 1));
    if (!prop || !prop->present || prop->format != 32) continue;
    auto values = prop->cardinals();
    if (!values.empty() && values[0] != 0) return values[0];
  }
  return 0;
}

std::optional<DesktopPicture> X11Wallpapers::configured() {
  LockGuard guard(m_);
  double now = clock().media();
  if (now - configuredAt_ < kConfiguredFor) return configured_;
  configuredAt_ = now;
  configured_.reset();
  if (auto xfce = xfcePicture()) {
    configured_ = DesktopPicture{.path = *xfce};
  } else if (onGnome()) {
    auto options = firstLine("gsettings get org.gnome.desktop.background picture-options");
    std::string how = options ? unquoted(*options) : "zoom";
    auto uri = firstLine("gsettings get org.gnome.desktop.background picture-uri");
    std::string path = uri ? pathOfUri(unquoted(*uri)) : "";
    if (how == "none" || path.empty()) {
      auto colour = firstLine("gsettings get org.gnome.desktop.background primary-color");
      if (auto c = colour ? colourOf(unquoted(*colour)) : std::nullopt) {
        configured_ = DesktopPicture{.kind = DesktopPicture::Kind::Solid, .solid = *c};
      }
    } else {
      DesktopPicture p{.path = path};
      // GNOME's placements in the desktop's scaling terms: zoom fills (clipped), scaled fits,
      // stretched stretches; the others are not placed this way.
      if (how == "scaled") {
        p.allowClipping = Value(false);
      } else if (how == "stretched") {
        p.scaling = Value(1);
      } else if (how != "zoom") {
        p.scaling = Value(2);
      }
      configured_ = p;
    }
  }
  return configured_;
}

std::optional<DesktopPicture> X11Wallpapers::picture(DisplayID) {
  if (uint32_t pixmap = rootPixmap()) {
    char name[32];
    std::snprintf(name, sizeof name, "pixmap:0x%x", pixmap);
    return DesktopPicture{.kind = DesktopPicture::Kind::Drawn, .path = name};
  }
  return configured();
}

std::optional<PictureFileInfo> X11Wallpapers::inspect(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  if (!reader.canRead()) return std::nullopt;
  PictureFileInfo info{std::max(1, reader.imageCount()), {}, {}};
  if (QSize size = reader.size(); size.isValid()) {
    info.sizes.push_back({static_cast<double>(size.width()), static_cast<double>(size.height())});
  }
  return info;
}

std::optional<Image> X11Wallpapers::decode(const std::string& path, int index, int maxPixels) {
  QImageReader reader(QString::fromStdString(path));
  if (!reader.canRead()) return std::nullopt;
  if (index > 0 && !reader.jumpToImage(index)) return std::nullopt;
  QSize size = reader.size();
  if (maxPixels > 0 && size.isValid() && std::max(size.width(), size.height()) > maxPixels) {
    reader.setScaledSize(size.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio));
  }
  QImage img = reader.read();
  if (img.isNull()) return std::nullopt;
  return fromQImage(img);
}

std::optional<Image> X11Wallpapers::copy(DisplayID display, const Rect& rect, double scale) {
  uint32_t pixmap = rootPixmap();
  if (!pixmap || scale <= 0) return std::nullopt;
  auto displays = screens().activeDisplays();
  if (!displays) return std::nullopt;
  std::optional<Rect> bounds;
  for (const DisplayInfo& d : *displays) {
    if (d.id == display) bounds = d.bounds;
  }
  if (!bounds) return std::nullopt;
  Point at = x_->toRoot({bounds->x + rect.x, bounds->y + rect.y});
  auto w = static_cast<uint16_t>(std::lround(rect.width()));
  auto h = static_cast<uint16_t>(std::lround(rect.height()));
  if (w == 0 || h == 0) return std::nullopt;
  auto cookie = xcb_get_image(x_->c(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                              static_cast<int16_t>(std::lround(at.x)),
                              static_cast<int16_t>(std::lround(at.y)), w, h, ~0u);
  xcb_get_image_reply_t* r = xcb_get_image_reply(x_->c(), cookie, nullptr);
  if (!r) return std::nullopt;
  int length = xcb_get_image_data_length(r);
  const uint8_t* data = xcb_get_image_data(r);
  std::optional<Image> out;
  if ((r->depth == 24 || r->depth == 32) && length >= w * h * 4) {
    // 32 bits per pixel, the server's byte order (little-endian here): B, G, R, unused.
    QImage img(data, w, h, w * 4, QImage::Format_RGB32);
    QImage scaled = img.scaled(static_cast<int>(std::lround(w * scale)),
                               static_cast<int>(std::lround(h * scale)), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    out = fromQImage(scaled);
    out->scale = scale;
  }
  free(r);  // NOLINT: xcb's allocation
  return out;
}

bool X11Wallpapers::compositing() {
  std::string name = "_NET_WM_CM_S" + std::to_string(x_->screenNumber());
  xcb_atom_t a = atomNamed(*x_, name.c_str());
  if (a == XCB_ATOM_NONE) return false;
  auto cookie = xcb_get_selection_owner(x_->c(), a);
  xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(x_->c(), cookie, nullptr);
  bool owned = r && r->owner != XCB_NONE;
  free(r);  // NOLINT
  return owned;
}

}  // namespace vemble::plat::x11
