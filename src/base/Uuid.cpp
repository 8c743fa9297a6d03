/*
 * Makes, parses and prints 16-byte UUIDs. New ones take their bytes from a replaceable source
 * shared by the whole process, or from the system's random device while none is set, and then have
 * the version and variant bits forced. Parsing and printing are inverses, except that printing
 * gives upper case whatever case was parsed.
 */
#include "base/Uuid.h"

#include <mutex>
#include <random>
#include <utility>

namespace vemble {

namespace {

std::mutex gSourceMutex;
std::function<Uuid::Bytes()> gSource;  // empty: the system's

Uuid::Bytes systemBytes() {
  // random_device reads the kernel's random source; one per thread avoids reopening it each call.
  thread_local std::random_device device;
  Uuid::Bytes bytes;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t word = device();
    // Splits each 32-bit word low byte first: 0x11223344 gives 44, 33, 22, 11. Four words fill the
    // 16 bytes.
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  return bytes;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHyphenPosition(size_t i) {
  return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

Uuid Uuid::random() {
  Bytes bytes;
  {
    // The lock also serialises calls into a replaced source, which need not be thread-safe.
    std::lock_guard lock(gSourceMutex);
    bytes = gSource ? gSource() : systemBytes();
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(bytes);
}

void Uuid::setSource(std::function<Bytes()> source) {
  std::lock_guard lock(gSourceMutex);
  gSource = std::move(source);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // The length and the four hyphens leave exactly 32 digits, so nibble / 2 stays within 0 to 15.
  if (text.size() != 36) return std::nullopt;
  Bytes bytes{};
  size_t nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isHyphenPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int v = hexValue(text[i]);
    if (v < 0) return std::nullopt;
    // The even nibble is the high half: "3F" ORs in 0x30, then 0x0F. This relies on bytes starting
    // zeroed.
    bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] | (nibble % 2 ? v : v << 4));
    ++nibble;
  }
  return Uuid(bytes);
}

std::string Uuid::string() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes_[i] >> 4]);
    out.push_back(kDigits[bytes_[i] & 0x0F]);
  }
  return out;
}

bool Uuid::isNil() const {
  for (uint8_t b : bytes_)
    if (b != 0) return false;
  return true;
}

}  // namespace vemble
