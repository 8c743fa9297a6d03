#include "platform/PropertyLists.h"

#include <plist/plist.h>

#include <memory>
#include <string>

namespace vemble::plat {

namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};

std::optional<Value> convert(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return Value(static_cast<int64_t>(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return Value(v);
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      std::string text = s ? s : "";
      free(s);  // NOLINT: allocated by the library
      return Value(std::move(text));
    }
    case PLIST_DATA: {
      char* data = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &data, &length);
      Bytes bytes(data, data + length);
      free(data);  // NOLINT
      return Value(std::move(bytes));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return Value(Date{sec + usec / 1e6});
    }
    case PLIST_ARRAY: {
      Array out;
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
        auto v = convert(plist_array_get_item(node, i));
        if (!v) return std::nullopt;
        out.push_back(std::move(*v));
      }
      return Value(std::move(out));
    }
    case PLIST_DICT: {
      Dict out;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          free(key);  // NOLINT
          break;
        }
        auto v = convert(item);
        std::string k = key ? key : "";
        free(key);  // NOLINT
        if (!v) {
          free(it);  // NOLINT
          return std::nullopt;
        }
        out.set(std::move(k), std::move(*v));
      }
      free(it);  // NOLINT
      return Value(std::move(out));
    }
    case PLIST_UID: {
      uint64_t v = 0;
      plist_get_uid_val(node, &v);
      return Value(static_cast<int64_t>(v));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Value> parsePropertyList(const Bytes& bytes) {
  if (bytes.empty()) return std::nullopt;
  plist_t root = nullptr;
  const char* data = reinterpret_cast<const char*>(bytes.data());
  auto length = static_cast<uint32_t>(bytes.size());
  plist_from_memory(data, length, &root);
  if (!root) return std::nullopt;
  std::unique_ptr<void, PlistFree> owned(root);
  return convert(root);
}

}  // namespace vemble::plat
