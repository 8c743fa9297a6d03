// HEIF pictures through libheif: a dynamic picture holds several images and, in the XMP packet of
// its first, the tables that say when each is shown.

#include <libheif/heif.h>

#include <QImage>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/painter/QtCanvas.h"
#include "platform/x11/X11Wallpapers.h"

namespace vemble::plat::x11 {

namespace {

// Content type by which tagsOf() picks the XMP packets out of an image's metadata blocks.
constexpr std::string_view kXmpType = "application/rdf+xml";

// libheif's plugins are set up once for the whole process and stay.
void ready() {
  static const bool done = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)done;
}

// These deleters give libheif's raw pointers a single owner, so the early returns below release
// whatever was obtained so far.
struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;

// The file's context and its top-level images in file order; none when it is no HEIF file.
std::optional<std::pair<Context, std::vector<heif_item_id>>> openHeif(const std::string& path) {
  ready();
  Context ctx(heif_context_alloc());
  if (!ctx || heif_context_read_from_file(ctx.get(), path.c_str(), nullptr).code != heif_error_Ok)
    return std::nullopt;
  int n = heif_context_get_number_of_top_level_images(ctx.get());
  if (n <= 0) return std::nullopt;
  // Sized for the announced count, then cut to the number of IDs the library actually wrote, so no
  // unfilled entry is taken for an image.
  std::vector<heif_item_id> ids(static_cast<size_t>(n));
  ids.resize(
      static_cast<size_t>(heif_context_get_list_of_top_level_image_IDs(ctx.get(), ids.data(), n)));
  if (ids.empty()) return std::nullopt;
  return std::pair{std::move(ctx), std::move(ids)};
}

// An empty Handle means the image could not be opened; callers must test it before use.
Handle handleOf(heif_context* ctx, heif_item_id id) {
  heif_image_handle* h = nullptr;
  if (heif_context_get_image_handle(ctx, id, &h).code != heif_error_Ok) return nullptr;
  return Handle(h);
}

// Gathers the tags of every XMP block in turn. A block of another type, or one that cannot be
// read, is skipped without losing the others.
std::vector<PictureFileInfo::Tag> tagsOf(const heif_image_handle* h) {
  std::vector<PictureFileInfo::Tag> out;
  int n = heif_image_handle_get_number_of_metadata_blocks(h, "mime");
  if (n <= 0) return out;
  std::vector<heif_item_id> ids(static_cast<size_t>(n));
  heif_image_handle_get_list_of_metadata_block_IDs(h, "mime", ids.data(), n);
  for (heif_item_id id : ids) {
    const char* type = heif_image_handle_get_metadata_content_type(h, id);
    // kXmpType is a string_view, so this compares the text and not the pointers.
    if (!type || type != kXmpType) continue;
    std::string xmp(heif_image_handle_get_metadata_size(h, id), '\0');
    if (heif_image_handle_get_metadata(h, id, xmp.data()).code != heif_error_Ok) continue;
    for (PictureFileInfo::Tag& t : xmpTags(xmp)) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

// Opens handles without decoding any pixels, so asking for sizes and tags stays cheap even for
// large pictures.
std::optional<PictureFileInfo> inspectHeif(const std::string& path) {
  auto file = openHeif(path);
  if (!file) return std::nullopt;
  auto& [ctx, ids] = *file;
  PictureFileInfo info;
  info.images = static_cast<int>(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    Handle h = handleOf(ctx.get(), ids[i]);
    // One unreadable image rejects the whole file, which keeps sizes in step with the image
    // indices and info.images equal to their number.
    if (!h) return std::nullopt;
    info.sizes.push_back({static_cast<double>(heif_image_handle_get_width(h.get())),
                          static_cast<double>(heif_image_handle_get_height(h.get()))});
    if (i == 0) info.tags = tagsOf(h.get());
  }
  return info;
}

// Decodes one image by its position in the file's list: with three images, 0 to 2 are valid. None
// also makes X11Wallpapers::decode() try Qt's readers on the same file.
std::optional<Image> decodeHeif(const std::string& path, int index, int maxPixels) {
  auto file = openHeif(path);
  if (!file) return std::nullopt;
  auto& [ctx, ids] = *file;
  if (index < 0 || index >= static_cast<int>(ids.size())) return std::nullopt;
  Handle h = handleOf(ctx.get(), ids[static_cast<size_t>(index)]);
  if (!h) return std::nullopt;
  heif_image* decoded = nullptr;
  // Interleaved RGBA puts all channels in one plane with 8 bits each, the layout Format_RGBA8888
  // expects below.
  if (heif_decode_image(h.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                        nullptr)
          .code != heif_error_Ok) {
    return std::nullopt;
  }
  std::unique_ptr<heif_image, ImageFree> owned(decoded);
  int stride = 0;
  const uint8_t* data = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  const int w = heif_image_get_width(decoded, heif_channel_interleaved);
  const int h2 = heif_image_get_height(decoded, heif_channel_interleaved);
  if (!data || w <= 0 || h2 <= 0) return std::nullopt;
  // Rows may be padded, so libheif's stride is passed instead of w * 4. QImage borrows the plane,
  // so owned must live until the pixels have been converted.
  QImage img(data, w, h2, stride, QImage::Format_RGBA8888);
  if (maxPixels > 0 && std::max(w, h2) > maxPixels) {
    // Unlike the Qt path, the image is decoded at full size first and then reduced: 5120 by 2880
    // with maxPixels 1280 becomes 1280 by 720. A limit of 0 or less keeps the full size.
    img = img.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  Image out = painter::toImage(img);
  out.tag = "wallpaper";
  out.scale = 1;
  return out;
}

}  // namespace vemble::plat::x11
