// The trackpad's contact-record layout, written and read.

#include "platform/InputDevices.h"

#include <cstring>

namespace vemble::plat {

std::vector<uint8_t> encodeContacts(const std::vector<Contact>& contacts) {
  // Zero-filling up front leaves every byte outside the four fields zero; contact 1's x, for
  // example, lands at 96 + 32 = 128.
  std::vector<uint8_t> bytes(contacts.size() * kContactRecordSize, 0);
  for (size_t i = 0; i < contacts.size(); ++i) {
    uint8_t* r = bytes.data() + i * kContactRecordSize;
    std::memcpy(r + 16, &contacts[i].id, 4);
    std::memcpy(r + 20, &contacts[i].state, 4);
    std::memcpy(r + 32, &contacts[i].x, 4);
    std::memcpy(r + 36, &contacts[i].y, 4);
  }
  return bytes;
}

// The caller vouches for count × 96 readable bytes, as the length cannot be checked here. Copying
// with memcpy lets records start at any alignment; values are taken in the machine's own byte
// order.
std::vector<Contact> parseContacts(const uint8_t* records, int count) {
  std::vector<Contact> out;
  if (!records || count <= 0) return out;
  out.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* r = records + i * kContactRecordSize;
    std::memcpy(&out[i].id, r + 16, 4);
    std::memcpy(&out[i].state, r + 20, 4);
    std::memcpy(&out[i].x, r + 32, 4);
    std::memcpy(&out[i].y, r + 36, 4);
  }
  return out;
}

}  // namespace vemble::plat
