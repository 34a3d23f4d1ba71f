/*
 * Tests the WAX records, the layout arithmetic and the eight-direction pattern directly. It then
 * builds whole files with make_wax from a WaxPlan and loads them into a memory file system through
 * Fixture. With those files it checks discovery order, the bounds on cut and self-referring files,
 * and cell decoding for plain, coded and empty cells. It also checks the damaged and no-memory
 * results.
 */
#include "formats/wax.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/little_endian.h"
#include "support/memory_file_system.h"
#include "support/memory_run.h"
#include "support/picture_files.h"
#include "support/wax_files.h"

namespace kit {
namespace {

using testing::put32;
using testing::u32;

using testing::Bytes;
using testing::WaxPlan;

// This gives a WAX record's 32 view slots, all naming the same sequence.
std::array<int, 32> all(int seq) {
  std::array<int, 32> v;
  v.fill(seq);
  return v;
}

struct Fixture : testing::MemoryRun {
  File in{rt};

  explicit Fixture(const Bytes& wax) {
    fs.put("T.WAX", wax);
    rt.buffer_size = 64;
    EXPECT_TRUE(in.open_read("T.WAX"));
  }
};

Picture with_zero_runs(uint16_t w, uint16_t h, uint32_t seed) {
  Picture p = testing::sample_picture(w, h, seed);
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    // Pixels 0 to 149 of every 200 are zeroed, and so is every third run of five, giving long zero
    // runs for coded cells. For example, 150 to 154 are zeroed and 155 to 159 kept.
    if ((i / 5) % 3 == 0 || i % 200 < 150) p.pixels[i] = 0;
  }
  return p;
}

TEST(Wax, RecordLayout) {
  WaxHeader h;
  h.seq_count = 3;
  h.wax_offsets[0] = 160;
  auto hb = h.bytes();
  // The signature 0x11000 is laid out low byte first, then seq_count 3.
  EXPECT_EQ(Bytes(hb.begin(), hb.begin() + 8), (Bytes{0x00, 0x10, 0x01, 0x00, 3, 0, 0, 0}));
  EXPECT_EQ(hb[32], 160);

  WaxRecord r;
  r.seq_offsets[1] = 0x01020304;
  auto rb = r.bytes();
  // The defaults 65536 and 8 are for ww and fr; slot 1 sits at 28 + 4.
  EXPECT_EQ(u32(Bytes(rb.begin(), rb.end()), 0), 65536u);
  EXPECT_EQ(u32(Bytes(rb.begin(), rb.end()), 8), 8u);
  EXPECT_EQ(u32(Bytes(rb.begin(), rb.end()), 32), 0x01020304u);
  EXPECT_EQ(WaxRecord::parse(rb.data()).seq_offsets, r.seq_offsets);

  SeqRecord s;
  s.frame_offsets[0] = 77;
  auto sb = s.bytes();
  EXPECT_EQ(sb[16], 77);
  EXPECT_EQ(SeqRecord::parse(sb.data()).frame_offsets, s.frame_offsets);

  // With 2 WAX records, 3 sequences and 4 frames: 160 + 156 = 316, 160 + 2 * 156 = 472, 472 + 3 *
  // 144 = 904, and 904 + 4 * 32 = 1032.
  WaxLayout layout{2, 3, 4};
  EXPECT_EQ(layout.wax_offset(1), 316u);
  EXPECT_EQ(layout.seq_offset(0), 472u);
  EXPECT_EQ(layout.frame_offset(0), 904u);
  EXPECT_EQ(layout.cell_area(), 1032u);
}

TEST(Wax, EightDirectionPattern) {
  std::array<int, 8> eight = {10, 11, 12, 13, 14, 15, 16, 17};
  auto slots = spread_eight_directions(eight);
  // Slot 30 gives (32 / 4) % 8 = 0 and slot 1 gives 3 / 4 = 0, so all four slots belong to group
  // 0; slot 2 starts group 1.
  EXPECT_EQ((std::array<int, 4>{slots[30], slots[31], slots[0], slots[1]}), (std::array<int, 4>{10, 10, 10, 10}));
  EXPECT_EQ(slots[2], 11);
  EXPECT_EQ(slots[5], 11);
  EXPECT_EQ(slots[29], 17);
  EXPECT_TRUE(in_eight_direction_pattern(slots));
  // Slot 0 is the reference of its group, so a change there is caught because slots 30, 31 and 1
  // no longer match it.
  for (size_t s : {0, 1, 5, 30, 31}) {
    auto broken = slots;
    broken[s] = 99;
    EXPECT_FALSE(in_eight_direction_pattern(broken)) << s;
  }
}

TEST(Wax, DiscoveryListsSharedItemsOnceInOrderMet) {
  WaxPlan plan;
  std::array<int, 32> mixed = all(2);
  // WAX 1 names sequence 2 in every slot but 5 and 6.
  mixed[5] = 0;
  mixed[6] = -1;
  plan.waxes = {{all(1)}, {mixed}};
  plan.seqs = {{0}, {2, 1, 2}, {1, 1}};
  // Frames 0 and 2 show cell 0, and frame 1 shows cell 1.
  plan.frames = {{0}, {1}, {0}};
  for (uint32_t i = 0; i < 2; ++i) plan.cells.push_back({testing::sample_picture(3, 2, i), 1});
  Fixture f(testing::make_wax(plan));
  WaxContents c;
  ASSERT_TRUE(read_wax_structure(f.in, c));
  WaxLayout layout{2, 3, 3};
  EXPECT_EQ(c.wax_offsets, (std::vector<uint32_t>{160, 316}));
  // Sequence 1 is met first (all of WAX 0's slots), then 2 and 0 in WAX 1.
  EXPECT_EQ(c.seq_offsets, (std::vector<uint32_t>{layout.seq_offset(1), layout.seq_offset(2), layout.seq_offset(0)}));
  // Sequence 1 names frames 2 then 1, sequence 2 names only frame 1, and sequence 0 names frame 0;
  // the repeats are dropped.
  EXPECT_EQ(c.frame_offsets,
            (std::vector<uint32_t>{layout.frame_offset(2), layout.frame_offset(1), layout.frame_offset(0)}));
  ASSERT_EQ(c.cell_offsets.size(), 2u);
  EXPECT_EQ(c.cell_number(c.frames[0].cell_offset), 0);  // frame 2 shows cell 0
  // Frame 1 is met second and brings in the second cell.
  EXPECT_EQ(c.cell_number(c.frames[1].cell_offset), 1);
  EXPECT_EQ(c.cells[1].width, 3u);
  // 0 is never listed, so it has no number.
  EXPECT_EQ(c.seq_number(0), -1);
}

TEST(Wax, TruncatedOrLoopingStructureStaysBounded) {
  WaxPlan plan;
  plan.waxes = {{all(0)}};
  plan.seqs = {{0, 1}};
  plan.frames = {{0}, {0}};
  plan.cells = {{testing::sample_picture(4, 4, 1), 1}};
  Bytes wax = testing::make_wax(plan);
  {
    // Cut inside the second frame: its cell offset reads as 0.
    Fixture f(Bytes(wax.begin(), wax.begin() + WaxLayout{1, 1, 2}.frame_offset(1) + 8));
    WaxContents c;
    // The result is false because the second frame lies partly past the cut.
    EXPECT_FALSE(read_wax_structure(f.in, c));
    // Both frames are still listed, since the sequence record naming them was read whole.
    EXPECT_EQ(c.frame_offsets.size(), 2u);
    EXPECT_EQ(c.frame_read, (std::vector<bool>{true, false}));
    // The first frame's cell lies beyond the cut.
    EXPECT_EQ(c.cell_offsets.size(), 1u);
    EXPECT_EQ(c.cell_read, (std::vector<bool>{false}));
  }
  {
    // Every slot of every record points back at the header or a record.
    Bytes loop(200, 0);
    // Slot s holds 4s, so the 31 non-zero slots put WAX records at 4 to 124, overlapping the
    // header. Records that reach past byte 200 make the result false.
    for (size_t s = 0; s < 32; ++s) put32(loop, 32 + 4 * s, uint32_t(4 * s));
    Fixture f(loop);
    WaxContents c;
    EXPECT_FALSE(read_wax_structure(f.in, c));
    // The bound is at most 32 slots in each of at most 32 records.
    EXPECT_LE(c.seq_offsets.size(), 32u * 32u);
  }
}

TEST(Wax, CellDecoding) {
  struct Case {
    const char* name;
    Picture picture;
    uint32_t compressed;
  } cases[] = {
      {"plain", testing::sample_picture(10, 3, 4), 0},
      {"coded noise", testing::sample_picture(33, 40, 5), 1},
      {"coded zero runs", with_zero_runs(7, 300, 6), 1},
      {"other compressed value reads plain", testing::sample_picture(5, 6, 7), 2},
      {"empty", Picture{}, 1},
      {"coded, no rows", testing::sample_picture(3, 0, 8), 1},
      {"plain, no rows", testing::sample_picture(3, 0, 8), 0},
  };
  for (const Case& c : cases) {
    WaxPlan plan;
    plan.waxes = {{all(0)}};
    plan.seqs = {{0}};
    plan.frames = {{0}};
    // A cell the builder writes with a compressed value other than 1 has coded
    // columns; here the plain layout is written for the reader to take plain.
    plan.cells = {{c.picture, c.compressed == 2 ? 0u : c.compressed}};
    Bytes wax = testing::make_wax(plan);
    // The cell area of a one-record file is 160 + 156 + 144 + 32 = 492.
    uint32_t at = WaxLayout{1, 1, 1}.cell_area();
    // Byte 8 of the cell header holds the compressed value, so this overrides what the builder
    // wrote.
    put32(wax, at + 8, c.compressed);
    Fixture f(wax);
    Picture out;
    // The empty and no-row cases check that zero sizes pass every bound and allocation and still
    // give ok.
    ASSERT_EQ(decode_wax_cell(f.rt, f.in, at, out), CellDecode::ok) << c.name;
    EXPECT_EQ(out.width, c.picture.width) << c.name;
    EXPECT_EQ(out.height, c.picture.height) << c.name;
    EXPECT_EQ(out.pixels, c.picture.pixels) << c.name;
    EXPECT_EQ(f.console.text(), "") << c.name;
  }
}

TEST(Wax, DamagedCells) {
  WaxPlan plan;
  plan.waxes = {{all(0)}};
  plan.seqs = {{0}};
  plan.frames = {{0}};
  plan.cells = {{with_zero_runs(4, 20, 8), 1}};
  const Bytes wax = testing::make_wax(plan);
  const uint32_t at = WaxLayout{1, 1, 1}.cell_area();
  // The column table sits right after the 24-byte cell header.
  const uint32_t table = at + 24;

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    CellDecode result;
    const char* console;
  } cases[] = {
      {"column one pixel short", [&](Bytes& b) { put32(b, at + 4, 21); }, CellDecode::ok,
       "Warning: collumn length mismatch T.WAX\nWarning: collumn length mismatch T.WAX\n"
       "Warning: collumn length mismatch T.WAX\nWarning: collumn length mismatch T.WAX\n"},
      {"file ends inside the cell", [](Bytes& b) { b.resize(b.size() - 1); }, CellDecode::damaged, ""},
      {"columns out of order", [&](Bytes& b) { put32(b, table + 4, u32(b, table) - 1); }, CellDecode::damaged, ""},
      {"column past the cell", [&](Bytes& b) { put32(b, table + 12, 100000); }, CellDecode::damaged, ""},
      {"huge coded cell in a small file",
       [&](Bytes& b) {
         // Width and height become 65535 in the coded layout, so the minimum-size check refuses
         // the cell before anything is allocated.
         put32(b, at, 65535);
         put32(b, at + 4, 65535);
       },
       CellDecode::damaged, ""},
      {"huge plain cell in a small file",
       [&](Bytes& b) {
         // This is the same size with compressed 0, and 65535 * 65535 plain bytes are more than
         // the file holds.
         put32(b, at, 65535);
         put32(b, at + 4, 65535);
         put32(b, at + 8, 0);
       },
       CellDecode::damaged, ""},
      {"header past the end", [&](Bytes& b) { b.resize(at + 10); }, CellDecode::damaged, ""},
  };
  for (const Case& c : cases) {
    Bytes b = wax;
    c.damage(b);
    Fixture f(b);
    Picture out;
    EXPECT_EQ(decode_wax_cell(f.rt, f.in, at, out), c.result) << c.name;
    EXPECT_EQ(f.console.text(), c.console) << c.name;
    // No case may allocate more than 127 pixels per file byte, the bound the decoder's size checks
    // keep.
    EXPECT_LE(out.pixels.size(), b.size() * 127) << c.name;
  }

  Fixture f(wax);
  // A limit of 10 makes check_picture_memory refuse this cell and report it.
  f.rt.picture_memory = 10;
  Picture out;
  EXPECT_EQ(decode_wax_cell(f.rt, f.in, at, out), CellDecode::no_memory);
  EXPECT_EQ(f.console.text(), "Error: Low memory: 0 Kb needed file: T.WAX\n");
}

}  // namespace
}  // namespace kit
