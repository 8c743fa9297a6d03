// Property lists of both formats read into values, as the wallpaper store is read.
#include "platform/PropertyLists.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vemble {
namespace {

// Both formats are compared against this value. `Date{60}` is the XML test's one minute past the
// start of 2001, so dates count seconds from there.
Value expected() {
  return Dict{{"Name", "blocks"},        {"Count", 3},       {"Ratio", 1.5},         {"On", true},
              {"Data", Bytes{'x', 'y'}}, {"When", Date{60}}, {"List", Array{"a", 2}}};
}

// Compared by key: the two formats need not keep the same order.
void expectSame(const Value& got) {
  // A failed ASSERT leaves just this helper; the test that called it carries on.
  const Dict* d = asDict(got);
  ASSERT_TRUE(d);
  // `want` points into this value, so it needs a name of its own: a temporary would be gone by the
  // next line.
  const Value all = expected();
  const Dict* want = asDict(all);
  // With equal sizes, finding each wanted key below also proves that there are no extra ones.
  EXPECT_EQ(d->size(), want->size());
  for (const DictEntry& e : *want) {
    const Value* v = d->find(e.key);
    ASSERT_TRUE(v) << e.key;
    EXPECT_EQ(*v, e.value) << e.key;
  }
}

TEST(PropertyListsTest, ReadsXml) {
  // The text opens right after the parenthesis because an XML declaration must be the very first
  // thing in a document.
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>Name</key><string>blocks</string><key>Count</key><integer>3</integer>
<key>Ratio</key><real>1.5</real><key>On</key><true/><key>Data</key><data>eHk=</data>
<key>When</key><date>2001-01-01T00:01:00Z</date>
<key>List</key><array><string>a</string><integer>2</integer></array>
</dict></plist>)";
  auto v = plat::parsePropertyList(Bytes(xml.begin(), xml.end()));
  ASSERT_TRUE(v);
  expectSame(*v);
}

TEST(PropertyListsTest, ReadsBinary) {
  const Bytes binary{
      0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd7, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
      0x07, 0x08, 0x09, 0x0a, 0x0d, 0x0e, 0x0f, 0x10, 0x55, 0x43, 0x6f, 0x75, 0x6e, 0x74, 0x54,
      0x44, 0x61, 0x74, 0x61, 0x54, 0x4c, 0x69, 0x73, 0x74, 0x54, 0x4e, 0x61, 0x6d, 0x65, 0x52,
      0x4f, 0x6e, 0x55, 0x52, 0x61, 0x74, 0x69, 0x6f, 0x54, 0x57, 0x68, 0x65, 0x6e, 0x10, 0x03,
      0x42, 0x78, 0x79, 0xa2, 0x0b, 0x0c, 0x51, 0x61, 0x10, 0x02, 0x56, 0x62, 0x6c, 0x6f, 0x63,
      0x6b, 0x73, 0x09, 0x23, 0x3f, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33, 0x40, 0x4e,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x17, 0x1d, 0x22, 0x27, 0x2c, 0x2f, 0x35, 0x3a,
      0x3c, 0x3f, 0x42, 0x44, 0x46, 0x4d, 0x4e, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60};
  auto v = plat::parsePropertyList(binary);
  ASSERT_TRUE(v);
  expectSame(*v);
}

TEST(PropertyListsTest, RefusesWhatIsNotOne) {
  // The third text has the binary signature with no usable body. The fourth breaks off after a key
  // that has no value, with its tags still open.
  for (std::string text : {"", "not a plist", "bplist00garbage", "<plist><dict><key>a</key>"}) {
    EXPECT_FALSE(plat::parsePropertyList(Bytes(text.begin(), text.end()))) << text;
  }
}

// A binary list of our own making: each object a short text or an array of other objects (by
// number), object 0 the top.
using Object = std::variant<std::string, std::vector<uint16_t>>;
// Writes the signature, the objects in the order given, a table of their offsets and a 32-byte
// trailer. References take two bytes and offsets four whatever the size of the list, so object
// numbers must fit in 16 bits.
Bytes binaryList(const std::vector<Object>& objects) {
  Bytes b{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint32_t> offsets;
  // Writes an object's marker byte, with the kind in the high half and the length in the low half:
  // a text of 9 gives 0x59. From 15 up the low half is 0xf and a two-byte integer follows, so an
  // array of 3000 starts af 11 0b b8. Lengths past 65535 would lose their high bits.
  auto count = [&](uint8_t kind, size_t n) {
    if (n < 15) {
      b.push_back(static_cast<uint8_t>(kind << 4 | n));
    } else {
      b.insert(b.end(), {static_cast<uint8_t>(kind << 4 | 0xf), 0x11, static_cast<uint8_t>(n >> 8),
                         static_cast<uint8_t>(n)});
    }
  };
  for (const Object& o : objects) {
    // Taken before the marker is written, since an offset must point at the marker.
    offsets.push_back(static_cast<uint32_t>(b.size()));
    if (const auto* text = std::get_if<std::string>(&o)) {
      count(0x5, text->size());
      b.insert(b.end(), text->begin(), text->end());
    } else {
      const auto& refs = std::get<std::vector<uint16_t>>(o);
      count(0xa, refs.size());
      for (uint16_t r : refs) b.insert(b.end(), {static_cast<uint8_t>(r >> 8), uint8_t(r)});
    }
  }
  // Noted before the loop below makes the buffer grow, as the trailer needs the place where the
  // table starts.
  const auto table = static_cast<uint32_t>(b.size());
  for (uint32_t at : offsets)
    b.insert(b.end(), {uint8_t(at >> 24), uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at)});
  // The bytes left at zero include the number of the top object, which is what makes object 0 the
  // top.
  Bytes trailer(32, 0);
  trailer[6] = 4;  // offset size
  trailer[7] = 2;  // reference size
  trailer[14] = static_cast<uint8_t>(objects.size() >> 8);
  trailer[15] = static_cast<uint8_t>(objects.size());
  // Fills the low four bytes of an eight-byte big-endian field, highest byte first: the shifts are
  // 24, 16, 8 and 0.
  for (int k = 0; k < 4; ++k) trailer[28 + k] = static_cast<uint8_t>(table >> (24 - 8 * k));
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

// `levels` arrays, each holding the next one `fanOut` times, the last a text: a few bytes that
// read as fanOut^levels copies.
Bytes sharedChain(int levels, int fanOut) {
  // Array i refers to object i + 1. Two levels with a fan-out of 2 give {1, 1}, {2, 2} and the
  // text as object 2.
  std::vector<Object> objects;
  for (int i = 0; i < levels; ++i)
    objects.emplace_back(std::vector<uint16_t>(static_cast<size_t>(fanOut), uint16_t(i + 1)));
  objects.emplace_back(std::string("wallpaper"));
  return binaryList(objects);
}

Bytes nestedBinary(int depth) {
  // The innermost array is empty, so a depth of 3 gives {1}, {2} and {}.
  std::vector<Object> objects;
  for (int i = 0; i < depth - 1; ++i) objects.emplace_back(std::vector<uint16_t>{uint16_t(i + 1)});
  objects.emplace_back(std::vector<uint16_t>{});
  return binaryList(objects);
}

Bytes nestedXml(int depth) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
  // Arrays and dictionaries alternate, so both kinds count towards the depth. The innermost
  // dictionary gets no key: a key without a value would make the list malformed for a reason other
  // than its nesting.
  for (int i = 0; i < depth; ++i)
    xml += i % 2 == 0 ? "<array>" : i + 1 < depth ? "<dict><key>k</key>" : "<dict>";
  for (int i = depth - 1; i >= 0; --i) xml += i % 2 ? "</dict>" : "</array>";
  xml += "</plist>";
  return Bytes(xml.begin(), xml.end());
}

// Files found by fuzzing the wallpaper store's reader, minimised: each is refused at once, without
// a crash and without the memory its copies would take.
TEST(PropertyListsTest, RefusesListsThatWouldExpandOrNestBeyondTheLimits) {
  struct Row {
    const char* name;
    Bytes bytes;
  };
  // Each row is well formed apart from what its name says. The array holding itself does so
  // through a second one: object 0 refers to 1 and 1 back to 0.
  const Row rows[] = {
      {"objects shared at every level (2^30 copies)", sharedChain(30, 2)},
      {"one object shared by thousands (3000^2 copies)",
       [] {
         std::vector<Object> objects{std::vector<uint16_t>(3000, 1), std::vector<uint16_t>(3000, 2),
                                     std::string("x")};
         return binaryList(objects);
       }()},
      {"a text shared until it is 64 MB",
       [] {
         // Five levels of 8 make 8^5 = 32,768 copies of 2,000 characters, about 65.5 million
         // bytes, from fewer than 40,000 values. Here the weight lies in the text and not in the
         // number of objects.
         std::vector<Object> objects{std::vector<uint16_t>(8, 1)};
         for (uint16_t i = 1; i < 5; ++i) objects.emplace_back(std::vector<uint16_t>(8, i + 1));
         objects.emplace_back(std::string(2000, 'x'));
         return binaryList(objects);
       }()},
      {"an array holding itself", binaryList({std::vector<uint16_t>{1}, std::vector<uint16_t>{0}})},
      {"XML nested 4,000 deep", nestedXml(4000)},
      {"XML nested 600,000 deep", nestedXml(600'000)},
      {"binary nested 4,000 deep", nestedBinary(4000)},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(plat::parsePropertyList(row.bytes)) << row.name;
  }
}

TEST(PropertyListsTest, ReadsSharedObjectsAndNestingWithinTheLimits) {
  // 2^10 copies of one text, each its own value.
  auto shared = plat::parsePropertyList(sharedChain(10, 2));
  ASSERT_TRUE(shared);
  // Points into `shared` and follows the last copy at each level, so ten steps lead from the top
  // array to a text.
  const Value* at = &*shared;
  for (int level = 0; level < 10; ++level) {
    const Array* a = asArray(*at);
    ASSERT_TRUE(a && a->size() == 2) << level;
    at = &a->back();
  }
  EXPECT_EQ(*at, Value("wallpaper"));

  // 256 is the deepest nesting accepted and 257 the first refused, the same in both formats.
  for (int depth : {200, 256}) {
    EXPECT_TRUE(plat::parsePropertyList(nestedXml(depth))) << depth;
    EXPECT_TRUE(plat::parsePropertyList(nestedBinary(depth))) << depth;
  }
  EXPECT_FALSE(plat::parsePropertyList(nestedXml(257)));
  EXPECT_FALSE(plat::parsePropertyList(nestedBinary(257)));
  // A caller's own limits.
  EXPECT_FALSE(plat::parsePropertyList(sharedChain(10, 2), {.objects = 1000}));
  // The chain unfolds to 1 + 2 + ... + 1024 = 2047 values, which lies between the two limits tried
  // here.
  EXPECT_TRUE(plat::parsePropertyList(sharedChain(10, 2), {.objects = 2100}));
}

}  // namespace
}  // namespace vemble
