/*
 * Finds the desktop's wallpaper, reads picture files and copies pixels out of the root's pixmap. A
 * request for the picture tries the root window's properties first and falls back to Xfce's or
 * GNOME's settings, whose last reading is cached under m_. The event thread and the folder watches
 * both lead to announce(), which expires that cache and posts the watchers' tasks to the main
 * loop. Files go to libheif first and to Qt's readers when that yields nothing.
 */
#include "platform/x11/X11Wallpapers.h"

#include <xcb/xcb.h>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::plat::x11 {

namespace {

// Age on clock().media() below which configured() repeats its last reading: after one made at 100,
// a call at 104.9 reuses it and a call at 105 reads again.
constexpr double kConfiguredFor = 5;

// Made when no client has named it yet: the root's pixmap may be set after we start.
xcb_atom_t atomNamed(XConnection& x, const char* name) {
  auto cookie = xcb_intern_atom(x.c(), 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(x.c(), cookie, nullptr);
  // The request itself failed. rootPixmap() and compositing() take XCB_ATOM_NONE to mean there is
  // nothing to ask for.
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
  // One read of at most 4095 characters; the exit status is known only afterwards, so output of a
  // command that failed is dropped. A bare newline passes the empty test and comes back as an
  // empty string, not as none.
  if (std::fgets(buffer, sizeof buffer, p)) out = buffer;
  int status = pclose(p);
  if (status != 0 || out.empty()) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// gsettings prints strings quoted.
std::string unquoted(std::string s) {
  // Strips one pair and needs two characters for it, so a lone quote stays. colourOf() counts
  // characters and depends on the quotes being gone.
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') s = s.substr(1, s.size() - 2);
  return s;
}

std::string pathOfUri(const std::string& uri) {
  if (!uri.starts_with("file://")) return uri;
  return QUrl::fromPercentEncoding(QByteArray::fromStdString(uri.substr(7))).toStdString();
}

// An XDG_CONFIG_HOME that is set but empty counts as unset, and HOME decides.
std::string configHome() {
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) return c;
  if (const char* h = std::getenv("HOME")) return std::string(h) + "/.config";
  return {};
}

// Where Xfce keeps its desktop's settings, and dconf (GNOME's settings) its user database.
std::string xfceSettingsFolder() {
  return configHome() + "/xfce4/xfconf/xfce-perchannel-xml";
}
std::string dconfFolder() {
  return configHome() + "/dconf";
}

std::optional<std::string> xfcePicture() {
  std::ifstream in(xfceSettingsFolder() + "/xfce4-desktop.xml");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return xfceLastImage(text.str());
}

bool onGnome() {
  const char* d = std::getenv("XDG_CURRENT_DESKTOP");
  // A substring match, since the variable may hold a list such as ubuntu:GNOME.
  return d && std::strstr(d, "GNOME");
}

// Expects #rrggbb and adds full alpha: #ff8000 gives 0xffff8000. The short form #f80 fails the
// length test, and a character strtoul() cannot use leaves *end non-zero.
std::optional<uint32_t> colourOf(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
  char* end = nullptr;
  unsigned long v = std::strtoul(hex.c_str() + 1, &end, 16);
  if (*end) return std::nullopt;
  return 0xff000000u | static_cast<uint32_t>(v);
}

Image fromQImage(const QImage& in) {
  Image out = painter::toImage(in);
  out.tag = "wallpaper";
  // Right for a decoded file; copy() overwrites it with the scale it was asked for.
  out.scale = 1;
  return out;
}

}  // namespace

// Returns at the first match in document order; a property with an empty value is passed over and
// the search goes on. The reader works on the view's own bytes, so they must stay valid during the
// call.
std::optional<std::string> xfceLastImage(std::string_view xml) {
  // A stream reader, not a pattern: a value of any length is read in one pass without recursion.
  QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
  // A syntax error also makes atEnd() true, so broken text ends the loop instead of spinning in
  // it.
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"property") {
      continue;
    }
    const QXmlStreamAttributes a = reader.attributes();
    if (a.value("name") == u"last-image" && a.value("type") == u"string" &&
        a.hasAttribute("value") && !a.value("value").isEmpty()) {
      return a.value("value").toString().toStdString();
    }
  }
  return std::nullopt;
}

// Missing options count as zoom, and a missing or malformed colour as no colour. For example,
// options 'none' with colour '#000000' give Solid 0xff000000, while 'scaled' with a URI gives the
// path, clipping off and the colour as fill.
std::optional<DesktopPicture> gnomeBackground(const std::optional<std::string>& pictureOptions,
                                              const std::optional<std::string>& pictureUri,
                                              const std::optional<std::string>& primaryColor) {
  std::string how = pictureOptions ? unquoted(*pictureOptions) : "zoom";
  std::string path = pictureUri ? pathOfUri(unquoted(*pictureUri)) : "";
  std::optional<uint32_t> colour = primaryColor ? colourOf(unquoted(*primaryColor)) : std::nullopt;
  if (how == "none" || path.empty()) {
    if (!colour) return std::nullopt;
    return DesktopPicture{.kind = DesktopPicture::Kind::Solid, .solid = *colour};
  }
  DesktopPicture p{.path = path};
  // GNOME's placements in the desktop's scaling terms: zoom fills (clipped), scaled fits on the
  // primary colour, stretched stretches; the others are not placed this way.
  if (how == "scaled") {
    p.allowClipping = Value(false);
    p.fill = colour;
  } else if (how == "stretched") {
    p.scaling = Value(1);
  } else if (how != "zoom") {
    // Reached by centered, wallpaper and spanned, and by names not known here.
    p.scaling = Value(2);
  }
  return p;
}

// Both ways of writing a property give the same tag: an attribute x:y="1" on a description and a
// child element x:y holding the text 1 each yield prefix x, name y, value 1.
std::vector<PictureFileInfo::Tag> xmpTags(std::string_view xmp) {
  static const QString kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
  std::vector<PictureFileInfo::Tag> out;
  QXmlStreamReader reader(QByteArray::fromRawData(xmp.data(), static_cast<qsizetype>(xmp.size())));
  // Inside a description: its child elements are its properties.
  int inDescription = 0;
  while (!reader.atEnd()) {
    QXmlStreamReader::TokenType t = reader.readNext();
    if (t == QXmlStreamReader::EndElement) {
      // Only a description's end matters here, because the inner loop below has already consumed
      // the end of each property.
      if (reader.namespaceUri() == kRdf && reader.name() == u"Description") --inDescription;
      continue;
    }
    if (t != QXmlStreamReader::StartElement) continue;
    if (reader.namespaceUri() == kRdf && reader.name() == u"Description") {
      ++inDescription;
      for (const QXmlStreamAttribute& a : reader.attributes()) {
        // Attributes in the RDF namespace, such as rdf:about, belong to the description itself and
        // are not properties.
        if (a.namespaceUri() == kRdf || a.prefix().isEmpty()) continue;
        out.push_back({a.prefix().toString().toStdString(), a.name().toString().toStdString(),
                       Value(a.value().toString().toStdString())});
      }
      continue;
    }
    if (inDescription <= 0) continue;
    std::string prefix = reader.prefix().toString().toStdString();
    std::string name = reader.name().toString().toStdString();
    // The property up to its end; one holding more than text (a list, a structure) is not one
    // of ours.
    QString text;
    bool simple = true;
    // depth counts open elements starting with the property itself, so 0 is reached at its own end
    // and the outer loop resumes at the next sibling. A nested element raises it to 2, where text
    // is not collected.
    for (int depth = 1; depth > 0 && !reader.atEnd();) {
      QXmlStreamReader::TokenType inner = reader.readNext();
      if (inner == QXmlStreamReader::StartElement) {
        ++depth;
        simple = false;
      } else if (inner == QXmlStreamReader::EndElement) {
        --depth;
      } else if (inner == QXmlStreamReader::Characters && depth == 1) {
        text += reader.text();
      }
    }
    // A packet cut off inside an element leaves the inner loop through atEnd(); the error test
    // then drops the half-read value, while tags gathered earlier are kept.
    if (simple && !reader.hasError()) out.push_back({prefix, name, Value(text.toStdString())});
  }
  return out;
}

std::unique_ptr<X11Wallpapers> X11Wallpapers::open(const std::string& display) {
  std::string why;
  auto x = XConnection::open(display, &why);
  // The caller learns only that there is no connection; the reason is not passed on.
  if (!x) return nullptr;
  return std::unique_ptr<X11Wallpapers>(new X11Wallpapers(std::move(x)));
}

X11Wallpapers::X11Wallpapers(std::unique_ptr<XConnection> x) : x_(std::move(x)) {
  rootPixmapAtoms_[0] = atomNamed(*x_, "_XROOTPMAP_ID");
  rootPixmapAtoms_[1] = atomNamed(*x_, "ESETROOT_PMAP_ID");
  xcb_connection_t* c = x_->c();
  wake_ = xcb_generate_id(c);
  // Input-only and not mapped: it serves as the address for the destructor's message.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, wake_, x_->root(), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  // Event masks are each connection's own: this one hears the root's properties change without
  // touching what the desktop's connection selected.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, x_->root(), XCB_CW_EVENT_MASK, &mask);
  x_->flush();
  // Started last, because the thread reads x_ and rootPixmapAtoms_ without a lock and both must be
  // final by then.
  reader_ = std::thread([this] { readEvents(); });
}

// The order matters. The folder watches capture this, so they go first; stopping_ is set before
// the message is sent, so the woken thread sees it; the join comes before any member the thread
// uses is destroyed.
X11Wallpapers::~X11Wallpapers() {
  settingsWatches_.clear();
  stopping_ = true;
  xcb_client_message_event_t wake{};
  wake.response_type = XCB_CLIENT_MESSAGE;
  wake.format = 32;
  wake.window = wake_;
  // With an empty event mask the server delivers the event to the client that created the window,
  // here this same connection, which makes xcb_wait_for_event() return.
  xcb_send_event(x_->c(), 0, wake_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
  x_->flush();
  if (reader_.joinable()) reader_.join();
}

// Ends when stopping_ is seen after an event, or when xcb returns null because the connection
// broke; from then on root changes go unheard.
void X11Wallpapers::readEvents() {
  while (xcb_generic_event_t* ev = xcb_wait_for_event(x_->c())) {
    // The top bit marks events that came through a client's SendEvent, so it is cleared before
    // comparing types.
    const uint8_t type = ev->response_type & 0x7f;
    bool changed = false;
    if (type == XCB_PROPERTY_NOTIFY) {
      auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
      changed = p->window == x_->root() &&
                (p->atom == rootPixmapAtoms_[0] || p->atom == rootPixmapAtoms_[1]);
    }
    free(ev);  // NOLINT: xcb's allocation
    if (stopping_) return;
    if (changed) {
      // Counted before the tasks are posted, so a task that calls picture() already gets the new
      // name.
      drawings_.fetch_add(1);
      announce();
    }
  }
}

// Expires the cache before posting, so that the tasks do not read the old setting. m_ is released
// before the watches' lock is taken, so the two are not held together.
void X11Wallpapers::announce() {
  {
    LockGuard guard(m_);
    configuredAt_ = -1e9;
  }
  LockGuard guard(watches_->lock);
  if (!watches_->main) return;
  for (const auto& [id, task] : watches_->tasks) {
    // The posted closure holds the task weakly: if its watch is erased before the main loop gets
    // there, nothing runs. Once locked, t keeps the task alive even if it drops its own token.
    watches_->main->post(
        [weak = std::weak_ptr<Task>(task)] {
          if (auto t = weak.lock()) (*t)();
        },
        "wallpaper changed");
  }
}

Token X11Wallpapers::watch(Task changed) {
  int id = 0;
  bool first = false;
  {
    LockGuard guard(watches_->lock);
    watches_->main = &mainLoop();
    id = watches_->next++;
    first = watches_->tasks.empty();
    watches_->tasks.emplace(id, std::make_shared<Task>(std::move(changed)));
  }
  // The desktops that keep their picture in settings rewrite these folders' files when it
  // changes; a folder that does not exist is no desktop of ours.
  if (first && settingsWatches_.empty()) {
    const uint32_t events =
        static_cast<uint32_t>(WatchEvent::Write) | static_cast<uint32_t>(WatchEvent::Rename);
    for (const std::string& folder : {xfceSettingsFolder(), dconfFolder()}) {
      if (Token t = files().watchDir(folder, events, [this] { announce(); })) {
        settingsWatches_.push_back(std::move(t));
      }
    }
  }
  // Held weakly, so a token dropped after this object has gone finds nothing to erase.
  std::weak_ptr<Watches> weak = watches_;
  return Token([weak, id] {
    if (auto w = weak.lock()) {
      LockGuard guard(w->lock);
      w->tasks.erase(id);
    }
  });
}

// Takes the first property that holds a non-zero 32-bit value; one that is absent, in another
// format or zero passes the turn to the next. Zero means the root has no known pixmap.
uint32_t X11Wallpapers::rootPixmap() {
  for (xcb_atom_t a : rootPixmapAtoms_) {
    if (a == XCB_ATOM_NONE) continue;
    auto prop = takeProp(*x_, askProp(*x_, x_->root(), a, 1));
    if (!prop || !prop->present || prop->format != 32) continue;
    auto values = prop->cardinals();
    if (!values.empty() && values[0] != 0) return values[0];
  }
  return 0;
}

// m_ stays held while the gsettings commands run, so a second caller waits for this reading
// instead of starting its own, and announce() waits as well.
std::optional<DesktopPicture> X11Wallpapers::configured() {
  LockGuard guard(m_);
  double now = clock().media();
  if (now - configuredAt_ < kConfiguredFor) return configured_;
  // Stamped whatever the outcome, so finding no picture is cached just like finding one.
  configuredAt_ = now;
  configured_.reset();
  if (auto xfce = xfcePicture()) {
    configured_ = DesktopPicture{.path = *xfce};
  } else if (onGnome()) {
    configured_ =
        gnomeBackground(firstLine("gsettings get org.gnome.desktop.background picture-options"),
                        firstLine("gsettings get org.gnome.desktop.background picture-uri"),
                        firstLine("gsettings get org.gnome.desktop.background primary-color"));
  }
  return configured_;
}

std::optional<DesktopPicture> X11Wallpapers::picture(DisplayID) {
  if (uint32_t pixmap = rootPixmap()) {
    // An identity, not a file path: pixmap 0x1a00003 after two changes becomes pixmap:0x1a00003#2.
    // The longest possible name, with 8 hex and 20 decimal digits, needs 39 bytes with its
    // terminator.
    char name[64];
    std::snprintf(name, sizeof name, "pixmap:0x%x#%llu", pixmap,
                  static_cast<unsigned long long>(drawings_.load()));
    return DesktopPicture{.kind = DesktopPicture::Kind::Drawn, .path = name};
  }
  return configured();
}

std::optional<PictureFileInfo> X11Wallpapers::inspect(const std::string& path) {
  if (auto heif = inspectHeif(path)) return heif;
  QImageReader reader(QString::fromStdString(path));
  if (!reader.canRead()) return std::nullopt;
  // imageCount() can be 0 for a format that does not tell, yet a readable file has at least one
  // image. Unlike inspectHeif(), this branch gives at most one size, whatever the count, and no
  // tags.
  PictureFileInfo info{std::max(1, reader.imageCount()), {}, {}};
  if (QSize size = reader.size(); size.isValid()) {
    info.sizes.push_back({static_cast<double>(size.width()), static_cast<double>(size.height())});
  }
  return info;
}

std::optional<Image> X11Wallpapers::decode(const std::string& path, int index, int maxPixels) {
  if (auto heif = decodeHeif(path, index, maxPixels)) return heif;
  QImageReader reader(QString::fromStdString(path));
  if (!reader.canRead()) return std::nullopt;
  // Index 0 needs no jump, which matters because not every format's reader supports jumping.
  if (index > 0 && !reader.jumpToImage(index)) return std::nullopt;
  QSize size = reader.size();
  // Set before read() so that the reader delivers the smaller image directly: 6000 by 4000 with
  // maxPixels 1500 gives 1500 by 1000. Smaller pictures are not enlarged, and when the size is
  // unknown no limit is applied.
  if (maxPixels > 0 && size.isValid() && std::max(size.width(), size.height()) > maxPixels) {
    reader.setScaledSize(size.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio));
  }
  QImage img = reader.read();
  if (img.isNull()) return std::nullopt;
  return fromQImage(img);
}

// Copies a rectangle, given relative to the display's corner, from the root's pixmap. None without
// a pixmap, for a display that is not active, or for a rectangle that rounds to zero width or
// height.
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
  // All planes are requested. The server refuses a rectangle not wholly inside the pixmap, which
  // shows up as a null reply.
  auto cookie = xcb_get_image(x_->c(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                              static_cast<int16_t>(std::lround(at.x)),
                              static_cast<int16_t>(std::lround(at.y)), w, h, ~0u);
  xcb_get_image_reply_t* r = xcb_get_image_reply(x_->c(), cookie, nullptr);
  if (!r) return std::nullopt;
  int length = xcb_get_image_data_length(r);
  const uint8_t* data = xcb_get_image_data(r);
  std::optional<Image> out;
  // The length test keeps QImage from reading past the reply: 100 by 50 needs 20000 bytes. With
  // scale 0.5 that becomes a 50 by 25 image marked with scale 0.5.
  if ((r->depth == 24 || r->depth == 32) && length >= w * h * 4) {
    // 32 bits per pixel, the server's byte order (little-endian here): B, G, R, unused.
    QImage img(data, w, h, w * 4, QImage::Format_RGB32);
    QImage scaled = img.scaled(static_cast<int>(std::lround(w * scale)),
                               static_cast<int>(std::lround(h * scale)), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    out = fromQImage(scaled);
    out->scale = scale;
  }
  // Freed only here because img borrows the reply's bytes instead of copying them.
  free(r);  // NOLINT: xcb's allocation
  return out;
}

// A compositing manager announces itself by owning the selection named after its screen,
// _NET_WM_CM_S0 for screen 0, so an owner means compositing is on.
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
