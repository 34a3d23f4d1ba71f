/*
 * Tests the multiple BM writer and readers on a memory file system. One test writes three members,
 * checks the header bytes, the rate and the first table entry, then reads every member back. The
 * other test makes each write fail in turn and checks that the failure comes out as a false result
 * and a single write-fault line.
 */
#include "formats/multibm.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/column_codes.h"
#include "support/little_endian.h"
#include "support/memory_file_system.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using testing::u16;
using testing::u32;
using Bytes = std::vector<uint8_t>;

struct Member {
  Picture picture;
  bool transparent;
};

// Writes the members as the builder does; false at the first failure.
bool write_texture(File& out, const std::vector<Member>& members, uint8_t rate) {
  MultipleBmWriter texture(out, uint16_t(members.size()), rate);
  for (const Member& m : members) {
    // written() is checked before each add, so a fault in an earlier write surfaces before more is
    // written. The written() after finish covers finish's own writes.
    if (!texture.written() || !texture.add(m.picture, m.transparent)) return false;
  }
  texture.finish();
  return texture.written();
}

std::vector<Member> three_members() {
  // These have 256, 21 and 100 pixels; only the second is transparent.
  return {{testing::mixed_picture(16, 16, 1), false},
          {testing::mixed_picture(7, 3, 2), true},
          {testing::mixed_picture(1, 100, 3), false}};
}

TEST(MultipleBm, MembersComeBackFromTheirTable) {
  const std::vector<Member> members = three_members();
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  {
    File out(rt);
    ASSERT_TRUE(out.create("OUT.BM"));
    MultipleBmWriter texture(out, 3, 5);
    for (const Member& m : members) ASSERT_TRUE(texture.add(m.picture, m.transparent));
    // The size is 34 header and rate bytes, a 12-byte table for 3 members, then each member's
    // 28-byte header and width times height bytes: 507 in all.
    EXPECT_EQ(texture.finish(), 34u + 12 + (28 + 256) + (28 + 21) + (28 + 100));
    ASSERT_TRUE(out.commit());
  }
  const Bytes& f = *fs.get("OUT.BM");
  ASSERT_EQ(f.size(), 34u + 12 + (28 + 256) + (28 + 21) + (28 + 100));
  EXPECT_EQ(u32(f, 0), 0x1E204D42u);
  EXPECT_EQ(u16(f, 4), 1);
  // That is 475, the size field for a 507-byte file.
  EXPECT_EQ(u16(f, 6), f.size() - 32);
  EXPECT_EQ(u16(f, 8), kMultipleBmMark);
  EXPECT_EQ(u16(f, 10), 3);
  EXPECT_EQ(f[12], 0x36);
  EXPECT_EQ(f[32], 5);
  EXPECT_EQ(f[33], 2);
  EXPECT_EQ(u32(f, 34), 12u);  // the first member follows the table
  // This is byte 16 of the first member's header, which starts at 34 + 12.
  EXPECT_EQ(f[34 + 12 + 16], 0x74);

  File in(rt);
  ASSERT_TRUE(in.open_read("OUT.BM"));
  uint8_t rate = 0;
  ASSERT_TRUE(read_frame_rate(in, rate));
  EXPECT_EQ(rate, 5);
  for (uint32_t i = 0; i < members.size(); ++i) {
    Picture back;
    BmHeader header;
    ASSERT_TRUE(read_member(rt, in, i, back, header)) << console.text();
    const Picture& p = members[i].picture;
    EXPECT_EQ(header.width, p.width) << i;
    EXPECT_EQ(header.height, p.height) << i;
    EXPECT_EQ(header.width2, p.width) << i;
    EXPECT_EQ(header.data_size, uint32_t(p.width) * p.height) << i;
    EXPECT_EQ(header.transparent(), members[i].transparent) << i;
    // The read picture's pixels are cut or padded to the original's count before comparing.
    back.pixels.resize(p.pixels.size());
    EXPECT_EQ(back.pixels, p.pixels) << i;
  }
  EXPECT_EQ(console.text(), "");
}

// Each refused write is said once, against the texture, by the first check
// after it.
TEST(MultipleBm, EveryWriteFaultIsReportedOnce) {
  const std::vector<Member> members = three_members();
  int writes = 0;
  {
    StringConsole console;
    MemoryFileSystem fs;
    RunContext rt(console, fs);
    // A 16-byte buffer makes the texture go out in many separate writes, and the clean run counts
    // them.
    rt.buffer_size = 16;
    File out(rt);
    ASSERT_TRUE(out.create("OUT.BM"));
    ASSERT_TRUE(write_texture(out, members, 0));
    ASSERT_TRUE(out.commit());
    writes = fs.writes();
  }
  ASSERT_GT(writes, 10);
  const int faults = testing::every_write_fails([&](int k) {
    StringConsole console;
    MemoryFileSystem fs;
    RunContext rt(console, fs);
    rt.buffer_size = 16;
    fs.fail_write_at(k);
    File out(rt);
    EXPECT_TRUE(out.create("OUT.BM")) << k;
    const bool ok = write_texture(out, members, 0);
    // If the run made fewer than k writes, the fault was never reached and the texture must come
    // out whole.
    if (fs.writes() < k) {
      EXPECT_TRUE(ok);
      return false;
    }
    EXPECT_FALSE(ok) << k;
    // Whichever write failed, there is exactly one report naming the file.
    EXPECT_EQ(console.text(), "Error: Write fault file: OUT.BM\n") << k;
    return true;
  });
  // Failing each write of the clean run in turn must hit a fault every time.
  EXPECT_EQ(faults, writes);
}

}  // namespace
}  // namespace kit
