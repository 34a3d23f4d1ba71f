#include "formats/lfd.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/bytes.h"
#include "support/memory_file_system.h"
#include "support/memory_run.h"

namespace kit {
namespace {

TEST(Lfd, EntryLayout) {
  const auto bytes = encode_lfd_entry(LfdEntry::make("DELT", "brief", 0x01020304));
  const std::array<uint8_t, 16> want = {'D', 'E', 'L', 'T', 'b', 'r', 'i', 'e', 'f', 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(bytes, want);
  const LfdEntry back = decode_lfd_entry(bytes);
  EXPECT_EQ(back.length, 0x01020304u);
  EXPECT_EQ(bytes_to_text(back.name.data(), 8), "brief");
  EXPECT_EQ(bytes_to_text(back.type.data(), 3), "DEL");

  const auto map = encode_lfd_entry(lfd_map_entry(3));
  const std::array<uint8_t, 16> want_map = {'R', 'M', 'A', 'P', 'r', 'e', 's', 'o', 'u', 'r', 'c', 'e', 48, 0, 0, 0};
  EXPECT_EQ(map, want_map);
  // A name of 8 characters fills its field without a zero byte.
  EXPECT_EQ(bytes_to_text(LfdEntry::make("TEXT", "longname", 0).name.data(), 8), "longname");
}

TEST(Lfd, TypeTables) {
  struct Case {
    const char* extension;
    const char* type;
  } to_type[] = {
      {".ANM", "ANIM"}, {".DLT", "DELT"}, {".FLM", "FILM"}, {".FNT", "FONT"}, {".PLT", "PLTT"},
      {".GMD", "GMID"}, {".VOC", "VOIC"}, {".MID", "GMID"}, {".DEL", "DELT"}, {".ANI", "ANIM"},
      {".FON", "FONT"}, {".TXT", "TEXT"}, {".dlt", ""},     {".DOC", ""},     {"", ""},
  };
  for (const Case& c : to_type) EXPECT_EQ(lfd_type_of_extension(c.extension), c.type) << c.extension;

  // Every extension texdump writes for a listed type gives the type back.
  const char* listed[] = {"ANIM", "DELT", "FILM", "FONT", "PLTT", "GMID", "VOIC", "TEXT"};
  for (const char* type : listed) {
    const LfdEntry e = LfdEntry::make(type, "", 0);
    std::string extension(lfd_extension_of_type(e.type));
    for (char& ch : extension) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lfd_type_of_extension(extension), type) << type;
  }
  for (const char* type : {"CUST", "delt", "DEL"}) {
    EXPECT_EQ(lfd_extension_of_type(LfdEntry::make(type, "", 0).type), "") << type;
  }
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

using Bytes = std::vector<uint8_t>;

using Files = testing::MemoryRun;

Bytes entry_bytes(std::string_view type, std::string_view name, uint32_t length) {
  const auto e = encode_lfd_entry(LfdEntry::make(type, name, length));
  return Bytes(e.begin(), e.end());
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Member {
  std::string type, name;
  Bytes data;
};

// What a reader finds: each member's entry and the data copied out of it.
struct Walk {
  std::vector<Member> members;
  bool whole = false;
};

Walk walk(Files& f, const Bytes& lfd) {
  f.fs.put("IN.LFD", lfd);
  File in(f.rt);
  EXPECT_TRUE(in.open_read("IN.LFD"));
  Walk w;
  LfdReader reader(in);
  if (!reader.read_map()) return w;
  LfdEntry entry;
  for (int i = 0; reader.next(entry) == LfdReader::Next::member; ++i) {
    File out(f.rt);
    const std::string name = "M" + std::to_string(i);
    EXPECT_TRUE(out.create(name));
    EXPECT_TRUE(reader.copy_data(out));
    EXPECT_TRUE(out.commit());
    w.members.push_back({bytes_to_text(entry.type.data(), 4), bytes_to_text(entry.name.data(), 8), *f.fs.get(name)});
  }
  w.whole = reader.whole();
  return w;
}

TEST(LfdWriter, MapIndexAndMembersComeBack) {
  const std::vector<Member> members = {
      {"DELT", "brief", text("delta")}, {"TEXT", "empty", {}}, {"GMID", "longname", Bytes(70000, 9)}};
  for (size_t buffer : {size_t(7), size_t(64 * 1024)}) {
    Files f;
    f.rt.buffer_size = buffer;
    for (const Member& m : members) f.fs.put(m.name, m.data);
    {
      File out(f.rt);
      ASSERT_TRUE(out.create("OUT.LFD"));
      LfdWriter lfd(out, uint32_t(members.size()));
      for (const Member& m : members) {
        File source(f.rt);
        ASSERT_TRUE(source.open_read(m.name));
        ASSERT_TRUE(lfd.add(m.type, m.name, source, m.data.size()));
      }
      ASSERT_TRUE(out.commit());
    }
    Bytes want = entry_bytes("RMAP", "resource", 48);
    for (const Member& m : members) want = cat({want, entry_bytes(m.type, m.name, uint32_t(m.data.size()))});
    for (const Member& m : members) want = cat({want, entry_bytes(m.type, m.name, uint32_t(m.data.size())), m.data});
    EXPECT_EQ(*f.fs.get("OUT.LFD"), want) << buffer;

    const Walk w = walk(f, want);
    EXPECT_TRUE(w.whole);
    ASSERT_EQ(w.members.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(w.members[i].type, members[i].type);
      EXPECT_EQ(w.members[i].name, members[i].name);
      EXPECT_EQ(w.members[i].data, members[i].data);
    }
  }
}

// A source that gives fewer bytes than its length leaves the member's index
// slot unwritten, so the file cannot pass for whole.
TEST(LfdWriter, ShortSource) {
  Files f;
  f.fs.put("BIG", Bytes(1000, 7));
  f.fs.cut_reads("BIG", 600);
  File out(f.rt);
  ASSERT_TRUE(out.create("OUT.LFD"));
  LfdWriter lfd(out, 1);
  File source(f.rt);
  ASSERT_TRUE(source.open_read("BIG"));
  EXPECT_FALSE(lfd.add("DELT", "big", source, 1000));
  EXPECT_NE(io_failed(source), 0) << "the source's own fault says why";
  EXPECT_EQ(io_failed(out), 0);
  out.flush();
  ASSERT_TRUE(out.commit());
  const Bytes& written = *f.fs.get("OUT.LFD");
  EXPECT_EQ(Bytes(written.begin() + 16, written.begin() + 32), Bytes(16, 0));
}

TEST(LfdReader, DamagedFiles) {
  const Bytes one = entry_bytes("DELT", "a", 3);
  struct Case {
    const char* what;
    Bytes file;
    bool map;
    std::vector<Bytes> data;  // what each member gives
    bool whole;
  } cases[] = {
      {"empty", {}, false, {}, false},
      {"half a map", Bytes(10, 0), false, {}, false},
      {"no members", entry_bytes("RMAP", "resource", 0), true, {}, true},
      {"index past the end", cat({entry_bytes("RMAP", "resource", 32), one}), true, {}, false},
      {"whole", cat({entry_bytes("RMAP", "resource", 16), one, one, text("abc")}), true, {text("abc")}, true},
      {"data cut", cat({entry_bytes("RMAP", "resource", 16), one, one, text("ab")}), true, {text("ab")}, false},
      {"entry cut",
       cat({entry_bytes("RMAP", "resource", 16), one, one, text("abc"), Bytes(5, 0)}),
       true,
       {text("abc")},
       false},
      // The map's count is not trusted: the members are walked by their lengths.
      {"more members than counted",
       cat({entry_bytes("RMAP", "resource", 0), one, text("abc"), one, text("xyz")}),
       true,
       {text("abc"), text("xyz")},
       true},
  };
  for (const Case& c : cases) {
    Files f;
    const Walk w = walk(f, c.file);
    if (!c.map) {
      EXPECT_TRUE(w.members.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(w.members.size(), c.data.size()) << c.what;
    for (size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(w.members[i].data, c.data[i]) << c.what << " " << i;
    EXPECT_EQ(w.whole, c.whole) << c.what;
  }
}

}  // namespace
}  // namespace kit
