#include "common/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

#include "support/memory_file_system.h"
#include "support/memory_run.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using Fixture = testing::MemoryRun;

TEST(Files, ShortReadSetsTheFaultOnce) {
  Fixture f;
  f.fs.put("A.BIN", std::vector<uint8_t>(160, 7));
  File in(f.rt);
  ASSERT_TRUE(in.open_read("A.BIN"));
  uint8_t buf[100];
  EXPECT_EQ(read_block(in, buf, 100), 100u);
  EXPECT_EQ(io_failed(f.rt), 0);
  EXPECT_EQ(read_block(in, buf, 100), 60u);
  EXPECT_EQ(io_failed(f.rt), 1);
  EXPECT_EQ(io_failed(f.rt), 0);
}

// Each file keeps its own fault, as ferror does: taking one file's fault
// leaves the others' for io_failed, and a file's fault outlives its closing.
TEST(Files, EachFileKeepsItsOwnFaultUntilCollected) {
  Fixture f;
  f.fs.put("A.BIN", std::vector<uint8_t>(10, 1));
  f.fs.put("B.BIN", std::vector<uint8_t>(10, 2));
  File a(f.rt);
  File b(f.rt);
  ASSERT_TRUE(a.open_read("A.BIN"));
  ASSERT_TRUE(b.open_read("B.BIN"));
  uint8_t buf[20];
  EXPECT_EQ(read_block(a, buf, 20), 10u);
  EXPECT_EQ(read_block(b, buf, 20), 10u);
  EXPECT_TRUE(a.take_fault());
  EXPECT_FALSE(a.take_fault()) << "taken once";
  b.close();
  EXPECT_EQ(io_failed(f.rt), 1) << "B's fault, though B is closed";
  EXPECT_EQ(io_failed(f.rt), 0);
  {
    File c(f.rt);
    ASSERT_TRUE(c.open_read("A.BIN"));
    EXPECT_EQ(read_block(c, buf, 20), 10u);
  }
  EXPECT_EQ(io_failed(f.rt), 1) << "the fault of a file that is gone";
  EXPECT_EQ(io_failed(f.rt), 0);
}

TEST(Files, BufferedReadsAndSeeksSeeTheFileAsItIs) {
  for (size_t buffer : {size_t(3), size_t(16), size_t(65536)}) {
    Fixture f;
    f.rt.buffer_size = buffer;
    std::vector<uint8_t> data(1000);
    std::iota(data.begin(), data.end(), 0);
    f.fs.put("A.BIN", data);
    File in(f.rt);
    ASSERT_TRUE(in.open_read("a.bin"));
    uint8_t b[40];
    in.seek(500);
    ASSERT_EQ(read_block(in, b, 40), 40u);
    EXPECT_EQ(b[0], uint8_t(500 % 256));
    in.seek(10);
    ASSERT_EQ(read_block(in, b, 5), 5u);
    EXPECT_EQ(b[4], 14);
    EXPECT_EQ(in.tell(), 15u);
    EXPECT_EQ(in.size(), 1000u);
    EXPECT_EQ(io_failed(f.rt), 0) << buffer;
  }
}

TEST(Files, WritesWithSeekBackPatch) {
  for (size_t buffer : {size_t(4), size_t(65536)}) {
    Fixture f;
    f.rt.buffer_size = buffer;
    File out(f.rt);
    ASSERT_TRUE(out.create("OUT.BIN"));
    write_block(out, "0123456789", 10);
    out.seek(2);
    write_block(out, "ab", 2);
    out.seek(10);
    write_block(out, "XYZ", 3);
    EXPECT_EQ(io_failed(f.rt), 0);
    out.close();
    EXPECT_EQ(f.fs.text("OUT.BIN"), "01ab456789XYZ") << buffer;
  }
}

TEST(Files, EveryRefusedWriteIsSeenByIoFailed) {
  // Whichever host write fails, the sticky fault reports it at the end.
  const int faults = testing::every_write_fails([](int k) {
    Fixture f;
    f.rt.buffer_size = 8;
    f.fs.fail_write_at(k);
    File out(f.rt);
    if (!out.create("OUT.BIN")) {
      ADD_FAILURE() << "OUT.BIN not created";
      return false;
    }
    for (int i = 0; i < 10; ++i) write_block(out, "abcdefg", 7);
    const int failed = io_failed(f.rt);
    if (f.fs.writes() < k) {
      EXPECT_EQ(failed, 0);
      return false;
    }
    EXPECT_EQ(failed, 1) << k;
    return true;
  });
  EXPECT_GE(faults, 8);
}

TEST(Files, OpenUsesPrefixesAndDefaultExtension) {
  struct Case {
    const char* indir;
    const char* name;
    const char* opened;
  } cases[] = {
      {"ART\\", "PIC", "ART\\PIC.bmp"},
      {"ART\\", "PIC.X", "ART\\PIC.X"},
      {"ART.V2\\", "PIC", "ART.V2\\PIC"},
      {"ART\\", ".\\PIC.BMP", ".\\PIC.BMP"},
      {"ART\\", "\\PIC.BMP", "\\PIC.BMP"},
      {"ART\\", "C:PIC.BMP", "C:PIC.BMP"},
      {"ART\\", "P", "P.bmp"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.put(c.opened, "x");
    f.rt.indir = c.indir;
    File in(f.rt);
    EXPECT_TRUE(open_input(f.rt, in, c.name, ".bmp")) << c.name << ": " << f.console.text();
    EXPECT_EQ(in.name(), c.opened);
  }
}

TEST(Files, OpenAndCreateFailuresLeaveTheLineOpen) {
  Fixture f;
  File file(f.rt);
  EXPECT_FALSE(open_input(f.rt, file, "", ".bmp"));
  EXPECT_FALSE(open_input(f.rt, file, "NONE", ".bmp"));
  f.fs.refuse_all_creates(true);
  f.rt.outdir = "OUT\\";
  EXPECT_FALSE(create_output(f.rt, file, "XY", ".bm"));
  EXPECT_EQ(f.console.text(), "Error: Empty filename Error opening file NONE.bmpError creating file OUT\\XY.bm");
}

// The host's reason follows the described text of every file message; a
// read at the end of a file has none.
TEST(Files, MessagesEndWithTheHostsReason) {
  Fixture f;
  File file(f.rt);
  f.fs.give_reason("no such file or directory");
  EXPECT_FALSE(open_input(f.rt, file, "NONE", ".bmp"));
  f.fs.give_reason("read-only file system");
  f.fs.refuse_create("OUT\\XY.bm");
  f.rt.outdir = "OUT\\";
  EXPECT_FALSE(create_output(f.rt, file, "XY", ".bm"));
  f.console.write("\n");
  f.rt.outdir.clear();

  f.fs.give_reason("no space left on device");
  f.fs.fail_write_at(1);
  ASSERT_TRUE(create_output(f.rt, file, "W", ".bm"));
  write_block(file, "abc", 3);
  EXPECT_FALSE(finish_output(file));
  f.fs.give_reason("in use");
  f.fs.refuse_commit("C.BM");
  ASSERT_TRUE(create_output(f.rt, file, "C", ".bm"));
  write_block(file, "abc", 3);
  EXPECT_FALSE(finish_output(file));
  f.fs.put("S.BIN", "ab");
  ASSERT_TRUE(file.open_read("S.BIN"));
  uint8_t buf[4];
  EXPECT_FALSE(read_exactly(file, buf, 4));
  EXPECT_EQ(f.console.text(),
            "Error opening file NONE.bmp (no such file or directory)"
            "Error creating file OUT\\XY.bm (read-only file system)\n"
            "Error: Write fault file: W.bm (no space left on device)\nDeleting W.bm\n"
            "Error: Write fault file: C.bm (in use)\nDeleting C.bm\n"
            "Error: Read fault file: S.BIN\n");
}

// Outputs the host held back and then could not put in place are reported
// as their commits would have been, and fail the run.
TEST(Files, OutputsLostWhenSettledAreWriteFaults) {
  struct Losing : MemoryFileSystem {
    std::vector<LostOutput> settle() override { return {{"A.BM", "input/output error"}, {"OUT\\B.BM", ""}}; }
  } losing;
  StringConsole console;
  EXPECT_FALSE(settle_outputs(losing, console));
  EXPECT_EQ(console.text(),
            "Error: Write fault file: A.BM (input/output error)\nDeleting A.BM\n"
            "Error: Write fault file: OUT\\B.BM\nDeleting OUT\\B.BM\n");
  MemoryFileSystem keeping;
  console.clear();
  EXPECT_TRUE(settle_outputs(keeping, console));
  EXPECT_EQ(console.text(), "");
}

TEST(Files, PaletteInputPrefersPaldir) {
  Fixture f;
  f.fs.put("IN\\AB.PAL", "x");
  f.fs.put("PAL\\AB.PAL", "x");
  f.rt.indir = "IN\\";
  File in(f.rt);
  ASSERT_TRUE(open_palette_input(f.rt, in, "AB", ".pal"));
  EXPECT_EQ(in.name(), "IN\\AB.pal");
  f.rt.paldir = "PAL\\";
  ASSERT_TRUE(open_palette_input(f.rt, in, "AB", ".pal"));
  EXPECT_EQ(in.name(), "PAL\\AB.pal");
}

TEST(Files, DeleteOutputReportsAndErases) {
  Fixture f;
  File out(f.rt);
  ASSERT_TRUE(create_output(f.rt, out, "WALL", ".bm"));
  write_block(out, "abc", 3);
  delete_output(out);
  EXPECT_EQ(f.console.text(), "Deleting WALL.bm\n");
  EXPECT_FALSE(f.fs.exists("WALL.bm"));
}

TEST(Files, LowMemoryReport) {
  Fixture f;
  f.rt.picture_memory = 1 << 20;
  File in(f.rt);
  f.fs.put("P.BMP", "x");
  ASSERT_TRUE(in.open_read("P.BMP"));
  EXPECT_TRUE(check_picture_memory(f.rt, 1024, 1024, in));
  EXPECT_FALSE(check_picture_memory(f.rt, 65535, 65535, in));
  EXPECT_EQ(f.console.text(), "Error: Low memory: 4194176 Kb needed file: P.BMP\n");
}

TEST(RealFileSystem, NamesAreCaseInsensitiveAndCasePreserving) {
  testing::TempDir dir;
  dir.write("Art/Wall.bmp", std::string("pixels"));
  dir.write("Art/wall.BMP.bak", std::string("x"));
  testing::ChangeDir cd(dir.path());
  RealFileSystem fs;
  // As the host writes paths: "Art/Wall.bmp", or "Art\\Wall.bmp" on Windows.
  EXPECT_EQ(fs.resolve("ART\\WALL.BMP"), std::filesystem::path("Art/Wall.bmp").make_preferred().string());
  EXPECT_TRUE(fs.open_read("ART\\WALL.BMP") != nullptr);
  EXPECT_TRUE(fs.open_read("art/wall.bmp") != nullptr);
  EXPECT_TRUE(fs.open_read(dir.path().string() + "\\ART\\WALL.BMP") != nullptr);
  EXPECT_FALSE(fs.open_read("ART\\NONE.BMP"));

  // Creating a name that matches case-insensitively truncates that file.
  auto h = fs.create("ART\\WALL.BMP");
  ASSERT_TRUE(h);
  h->write("new", 3);
  EXPECT_EQ(dir.read("Art/Wall.bmp").size(), 6u) << "replaced only when committed";
  ASSERT_TRUE(h->commit());
  EXPECT_EQ(dir.read("Art/Wall.bmp").size(), 3u);
  // A new file keeps the name as formed, in the resolved directory.
  ASSERT_TRUE(fs.create("ART\\OUT.BM")->commit());
  EXPECT_TRUE(dir.exists("Art/OUT.BM"));
  EXPECT_TRUE(fs.exists("art\\out.bm"));
  EXPECT_TRUE(fs.remove("ART\\out.bm"));
  EXPECT_FALSE(dir.exists("Art/OUT.BM"));
}

// A folder's names are found in any case while the run adds and removes
// many of them (the host's record of the folder grows and is rebuilt).
TEST(RealFileSystem, ManyNamesComeAndGoInOneFolder) {
  testing::TempDir dir;
  dir.write("d/keep.txt", std::string("k"));
  testing::ChangeDir cd(dir.path());
  RealFileSystem fs;
  ASSERT_TRUE(fs.exists("D\\KEEP.TXT"));  // the folder is read before the outputs come
  constexpr int kNames = 1200;
  auto lower_name = [](int i) { return "d/f" + std::to_string(i) + ".bm"; };
  auto typed = [](int i) { return "D\\F" + std::to_string(i) + ".BM"; };
  for (int i = 0; i < kNames; ++i) {
    auto h = fs.create("d\\f" + std::to_string(i) + ".bm");
    ASSERT_TRUE(h && h->commit()) << i;
  }
  for (int i = 0; i < kNames; i += 3) ASSERT_TRUE(fs.remove(typed(i))) << i;
  for (int i = 0; i < kNames; ++i) {
    const bool there = i % 3 != 0;
    EXPECT_EQ(fs.exists(typed(i)), there) << i;
    EXPECT_EQ(dir.exists(lower_name(i)), there) << i;
    // A name that is there is found as it is on the disk; one that is gone
    // keeps the name as formed.
    const std::string want = there ? lower_name(i) : "d/F" + std::to_string(i) + ".BM";
    EXPECT_EQ(fs.resolve(typed(i)), std::filesystem::path(want).make_preferred().string()) << i;
  }
  EXPECT_EQ(fs.resolve("D\\KEEP.TXT"), std::filesystem::path("d/keep.txt").make_preferred().string());
}

// The reasons read the same on every host.
TEST(RealFileSystem, RefusalsSayWhy) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "Folder");
  testing::ChangeDir cd(dir.path());
  RealFileSystem fs;
  EXPECT_FALSE(fs.open_read("NONE.BMP"));
  EXPECT_EQ(fs.failure(), "no such file or directory");
  EXPECT_FALSE(fs.create("NOFOLDER\\OUT.BM"));
  EXPECT_EQ(fs.failure(), "no such file or directory");
  EXPECT_FALSE(fs.create("FOLDER"));
  EXPECT_EQ(fs.failure(), "is a directory");
  EXPECT_FALSE(fs.open_read("FOLDER"));
  EXPECT_EQ(fs.failure(), "is a directory");
  EXPECT_TRUE(fs.create("FOLDER\\OUT.BM"));
  EXPECT_EQ(fs.failure(), "");
}

// A temporary says what it is and whose it is, beside its target, and is
// gone once its output is committed or dropped.
TEST(RealFileSystem, TemporariesAreNamedForTheirTarget) {
  testing::TempDir dir;
  testing::ChangeDir cd(dir.path());
  RealFileSystem fs;
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    return names;
  };
  for (bool commit : {false, true}) {
    auto out = fs.create("Wall.bm");
    ASSERT_TRUE(out);
    const std::vector<std::string> during = entries();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind("Wall.bm.texkit-", 0), 0u) << during[0];
    EXPECT_EQ(during[0].substr(during[0].size() - 4), ".tmp") << during[0];
    if (commit) {
      EXPECT_TRUE(out->commit());
      EXPECT_EQ(entries(), std::vector<std::string>{"Wall.bm"});
    } else {
      out->discard();
      EXPECT_TRUE(entries().empty());
    }
  }
}

// A name the system takes is written, however little room it leaves for
// the temporary's longer name: a name of 250 characters, and a path at the
// system's limit (4,096 bytes on POSIX, MAX_PATH on Windows).
TEST(RealFileSystem, NamesNearTheSystemsLimitsAreWritable) {
  testing::TempDir dir;
  testing::ChangeDir cd(dir.path());
  const std::string long_leaf = std::string(246, 'n') + ".bmp";
  std::string deep;  // folders, then a name, to a path just within the limit
  std::filesystem::path folders;
  if (testing::on_windows()) {
    const size_t room = 258 - std::filesystem::current_path().string().size() - 1;
    ASSERT_GT(room, 40u) << "the scratch folder's path is too long for this test";
    folders = std::string(room - 20, 'd');
    deep = folders.string() + "\\" + std::string(19, 'f');
  } else {
    for (int i = 0; i < 16; ++i) {
      folders /= std::string(250, char('a' + i));
      deep += std::string(250, char('a' + i)) + "\\";
    }
    deep += std::string(4090 - deep.size(), 'f');
  }
  std::filesystem::create_directories(folders);
  for (const std::string& name : {long_leaf, deep}) {
    RealFileSystem fs;
    for (const char* data : {"first", "second"}) {
      auto out = fs.create(name);
      ASSERT_TRUE(out) << name.size() << ": " << fs.failure();
      const std::string text = data;
      EXPECT_EQ(out->write(text.data(), text.size()), text.size());
      EXPECT_TRUE(out->commit()) << name.size() << ": " << out->failure();
      auto in = fs.open_read(name);
      ASSERT_TRUE(in) << name.size();
      char back[16];
      EXPECT_EQ(std::string(back, in->read(back, sizeof back)), text) << name.size();
    }
  }
}

// An output over a file compares before it writes. The same bytes leave the
// file where it is (a second name of it still names it), stamped with the
// time of the run as a rewrite would be; any difference, wherever it lies,
// puts the output's bytes in place exactly, the file replaced in one step
// (a second name keeps the earlier bytes).
TEST(RealFileSystem, AnOutputOverAFileWritesOnlyWhenItDiffers) {
  testing::TempDir dir;
  testing::ChangeDir cd(dir.path());
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 251);
  std::string late = big;
  late.back() ^= 1;
  std::string early = big;
  early[3] ^= 1;
  struct Case {
    const char* name;
    std::string before, after;
  };
  const Case cases[] = {
      {"same", big, big},
      {"same empty", "", ""},
      {"differs at the end", big, late},  // past the first compared chunks
      {"differs at once", big, early},
      {"shorter", big, big.substr(0, 100000)},
      {"longer", big.substr(0, 100000), big},
  };
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path target = dir / "OUT.BM";
    const std::filesystem::path twin = dir / "twin.bm";
    std::filesystem::remove(target);
    std::filesystem::remove(twin);
    dir.write("OUT.BM", c.before);
    std::filesystem::create_hard_link(target, twin);
    std::filesystem::last_write_time(target, old_time);
    RealFileSystem fs;
    auto out = fs.create("OUT.BM");
    ASSERT_TRUE(out) << fs.failure();
    // In pieces that do not fall on the comparison's own.
    for (size_t at = 0; at < c.after.size(); at += 70000) {
      const size_t n = std::min<size_t>(70000, c.after.size() - at);
      ASSERT_EQ(out->write(c.after.data() + at, n), n);
    }
    ASSERT_TRUE(out->commit()) << out->failure();
    EXPECT_EQ(dir.read("OUT.BM"), std::vector<unsigned char>(c.after.begin(), c.after.end()));
    EXPECT_GT(std::filesystem::last_write_time(target), old_time + std::chrono::hours(24));
    if (c.before != c.after) {
      EXPECT_FALSE(std::filesystem::equivalent(target, twin));
      EXPECT_EQ(dir.read("twin.bm"), std::vector<unsigned char>(c.before.begin(), c.before.end()));
    } else {
      EXPECT_TRUE(std::filesystem::equivalent(target, twin));
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"OUT.BM", "twin.bm"}));
  }
  // A seek back while the bytes still matched: what is written after it counts.
  dir.write("SEEK.BM", std::string("abcdef"));
  RealFileSystem fs;
  auto out = fs.create("SEEK.BM");
  ASSERT_TRUE(out);
  ASSERT_EQ(out->write("abc", 3), 3u);
  ASSERT_TRUE(out->seek(1));
  ASSERT_EQ(out->write("X", 1), 1u);
  ASSERT_TRUE(out->commit());
  EXPECT_EQ(dir.read("SEEK.BM"), (std::vector<unsigned char>{'a', 'X', 'c'}));
}

// What the file system answers follows every change the run makes at once,
// and a change made by someone else within moments.
TEST(RealFileSystem, AnswersFollowEveryChange) {
  testing::TempDir dir;
  testing::ChangeDir cd(dir.path());
  RealFileSystem fs;
  auto write = [&](const char* name, const std::string& text) {
    auto out = fs.create(name);
    ASSERT_TRUE(out) << fs.failure();
    ASSERT_EQ(out->write(text.data(), text.size()), text.size());
    ASSERT_TRUE(out->commit());
  };
  EXPECT_FALSE(fs.exists("A.BM"));
  write("A.BM", "first");
  EXPECT_TRUE(fs.exists("A.BM"));
  const OutputPlace before = fs.output_place("A.BM");
  write("A.BM", "second");  // a new file in its place
  EXPECT_FALSE(fs.output_place("A.BM").id == before.id);
  write("A.BM", "second");  // the same bytes: the file stays
  EXPECT_TRUE(fs.exists("A.BM"));
  EXPECT_TRUE(fs.remove("A.BM"));
  EXPECT_FALSE(fs.exists("A.BM"));
  EXPECT_FALSE(fs.is_directory("D"));
  EXPECT_TRUE(fs.make_directory("D"));
  EXPECT_TRUE(fs.is_directory("D"));
  EXPECT_TRUE(fs.remove_directory("D"));
  EXPECT_FALSE(fs.is_directory("D"));
  EXPECT_FALSE(fs.exists("OTHER.BM"));
  dir.write("OTHER.BM", std::string("made by another program"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(fs.exists("OTHER.BM"));
}

TEST(RealFileSystem, ExactMatchWinsThenSortedOrder) {
  if (testing::on_windows()) GTEST_SKIP() << "names that differ only in case are one name on Windows";
  testing::TempDir dir;
  dir.write("b/X.txt", std::string("upper"));
  dir.write("b/x.txt", std::string("lower"));
  testing::ChangeDir cd(dir.path());
  RealFileSystem fs;
  EXPECT_EQ(fs.resolve("b\\x.txt"), "b/x.txt");
  EXPECT_EQ(fs.resolve("b\\X.TXT"), "b/X.txt");
  // Once the first match is removed, the next one takes its place.
  EXPECT_TRUE(fs.remove("b\\X.txt"));
  EXPECT_EQ(fs.resolve("b\\X.TXT"), "b/x.txt");
}

}  // namespace
}  // namespace kit
