#include "formats/anim.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/delt.h"
#include "support/little_endian.h"
#include "support/memory_file_system.h"
#include "support/memory_run.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::le32;

using Fixture = testing::MemoryRun;

Picture frame_picture(int i) {
  Picture p;
  p.resize(uint16_t(4 + i), uint16_t(3 + i));
  for (size_t k = 0; k < p.pixels.size(); ++k) p.pixels[k] = uint8_t((k * 7 + i) % 5 == 0 ? 0 : 1 + (k + i) % 9);
  // A stored pixel in the last column of the bottom line keeps the whole
  // picture inside the stored bounds.
  p.pixels[p.width - 1] = 1;
  return p;
}

// What the builder does for an animation; false at the first failure.
bool write_animation(File& out, const std::vector<Picture>& frames, uint8_t background) {
  AnimWriter anim(out, int16_t(frames.size()));
  for (const Picture& p : frames) {
    if (!anim.add(p, background)) return false;
  }
  return anim.written();
}

Bytes delt_alone(const Picture& p, uint8_t background) {
  Fixture f;
  File out(f.rt);
  EXPECT_TRUE(out.create("F.DLT"));
  EXPECT_TRUE(write_delt(f.rt, out, p, background));
  out.close();
  return *f.fs.get("F.DLT");
}

TEST(AnimWrite, CountThenFramesWithTheirLengths) {
  for (size_t count : {size_t(0), size_t(1), size_t(3)}) {
    for (size_t buffer : {size_t(5), size_t(64 * 1024)}) {
      std::vector<Picture> frames;
      for (size_t i = 0; i < count; ++i) frames.push_back(frame_picture(int(i)));
      Fixture f;
      f.rt.buffer_size = buffer;
      File out(f.rt);
      ASSERT_TRUE(out.create("OUT.ANM"));
      ASSERT_TRUE(write_animation(out, frames, 0));
      out.close();
      EXPECT_EQ(f.console.text(), "");

      Bytes expected = {uint8_t(count), 0};
      for (const Picture& p : frames) {
        Bytes delt = delt_alone(p, 0);
        Bytes length = le32(uint32_t(delt.size()));
        expected.insert(expected.end(), length.begin(), length.end());
        expected.insert(expected.end(), delt.begin(), delt.end());
      }
      EXPECT_EQ(*f.fs.get("OUT.ANM"), expected) << count << " frames, buffer " << buffer;
    }
  }
}

TEST(AnimWrite, EveryWriteFaultIsReportedOnce) {
  std::vector<Picture> frames = {frame_picture(0), frame_picture(1), frame_picture(2)};
  Fixture clean;
  clean.rt.buffer_size = 8;
  {
    File out(clean.rt);
    ASSERT_TRUE(out.create("OUT.ANM"));
    ASSERT_TRUE(write_animation(out, frames, 0));
  }
  const int writes = clean.fs.writes();
  ASSERT_GT(writes, 6);
  const int faults = testing::every_write_fails([&](int k) {
    Fixture f;
    f.rt.buffer_size = 8;
    f.fs.fail_write_at(k);
    File out(f.rt);
    EXPECT_TRUE(out.create("OUT.ANM")) << k;
    const bool ok = write_animation(out, frames, 0);
    if (f.fs.writes() < k) {
      EXPECT_TRUE(ok);
      return false;
    }
    EXPECT_FALSE(ok) << k;
    EXPECT_EQ(f.console.text(), "Error: Write fault file: OUT.ANM\n") << k;
    return true;
  });
  EXPECT_EQ(faults, writes);
}

TEST(AnimRead, FramesComeBack) {
  std::vector<Picture> frames = {frame_picture(0), frame_picture(1), frame_picture(2)};
  Fixture f;
  {
    File out(f.rt);
    ASSERT_TRUE(out.create("IN.ANM"));
    ASSERT_TRUE(write_animation(out, frames, 3));
    ASSERT_TRUE(out.commit());
  }
  File in(f.rt);
  ASSERT_TRUE(in.open_read("IN.ANM"));
  AnimReader reader(f.rt, in);
  ASSERT_TRUE(reader.read_frame_count());
  ASSERT_EQ(reader.frame_count(), 3);
  uint64_t position = kAnimCountSize;
  for (const Picture& original : frames) {
    Picture p;
    ASSERT_TRUE(reader.decode_next_frame(p, 3)) << f.console.text();
    EXPECT_EQ(p.width, original.width);
    EXPECT_EQ(p.height, original.height);
    EXPECT_EQ(p.pixels, original.pixels);
    position += kAnimLengthSize + reader.last_length();
    EXPECT_EQ(reader.next_position(), position);
  }
  EXPECT_EQ(position, f.fs.get("IN.ANM")->size());
  EXPECT_EQ(f.console.text(), "");
}

TEST(AnimRead, DamagedFiles) {
  Bytes delt = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // nothing stored
  auto anim = [](Bytes count, std::initializer_list<Bytes> parts) {
    for (const Bytes& p : parts) count.insert(count.end(), p.begin(), p.end());
    return count;
  };
  struct Case {
    const char* what;
    Bytes file;
    bool count_ok;
    int frames_ok;       // frames decoded before the failure
    const char* report;  // the one report, empty for none
  } cases[] = {
      {"empty file", {}, false, 0, "Read fault"},
      {"half a count", {1}, false, 0, "Read fault"},
      {"count only", {0, 0}, true, 0, ""},
      {"more frames counted than present", anim({2, 0}, {le32(10), delt}), true, 1, "Read fault"},
      {"cut length", anim({1, 0}, {{10, 0}}), true, 0, "Read fault"},
      {"length past the end", anim({1, 0}, {le32(11), delt}), true, 0, "Read fault"},
      {"length 0", anim({1, 0}, {le32(0), delt}), true, 0, "Read fault"},
      {"huge length", anim({1, 0}, {le32(0xFFFFFFFF), delt}), true, 0, "Read fault"},
      {"length cuts the picture", anim({2, 0}, {le32(9), delt, le32(10), delt}), true, 0, "Read fault"},
      {"frame out of bounds", anim({1, 0}, {le32(17), {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 7, 0, 0}}), true, 0,
       "Invalid picture - out of bounds"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.put("IN.ANM", c.file);
    File in(f.rt);
    ASSERT_TRUE(in.open_read("IN.ANM"));
    AnimReader reader(f.rt, in);
    int decoded = 0;
    bool ok = reader.read_frame_count();
    EXPECT_EQ(ok, c.count_ok) << c.what;
    Picture p;
    for (int i = 0; ok && i < reader.frame_count(); ++i) {
      ok = reader.decode_next_frame(p, 0);
      if (ok) ++decoded;
    }
    EXPECT_EQ(decoded, c.frames_ok) << c.what;
    std::string expected = *c.report ? std::string("Error: ") + c.report + " file: IN.ANM\n" : "";
    EXPECT_EQ(f.console.text(), expected) << c.what;
    EXPECT_EQ(io_failed(in), 0) << c.what << ": a fault was left behind";
  }
}

TEST(AnimNames, FrameNames) {
  struct Case {
    const char* output_name;
    unsigned index;
    const char* extension;
    const char* name;
  } cases[] = {
      {"MOVIE", 0, ".bmp", "movie000.bmp"},
      {"movie", 2, ".bmp", "movie002.bmp"},
      {"BRIEFING", 0, ".bmp", "brief000.bmp"},
      {"BRIEFING.BMP", 255, ".pcx", "brief255.pcx"},
      {"OUT\\BRIEFING.BMP", 7, ".bmp", "OUT\\brief007.bmp"},
      {"C:FILM", 42, ".bmp", "C:film042.bmp"},
      {"BRIEFING", 256, ".bmp", "brief256.bmp"},
      {"BRIEFING", 999, ".bmp", "brief999.bmp"},
      {"BRIEFING", 1000, ".bmp", "brief1000.bmp"},
      {"BRIEFING", 32766, ".bmp", "brief32766.bmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(anim_frame_name(anim_frame_prefix(c.output_name), c.index, c.extension), c.name);
  }
  // However many frames an animation holds, no two share a name.
  std::set<std::string> seen;
  for (unsigned i = 0; i <= 32767; ++i) ASSERT_TRUE(seen.insert(anim_frame_number(i)).second) << i;
}

}  // namespace
}  // namespace kit
