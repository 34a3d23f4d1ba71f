/*
 * Tests the makefile's LFD command on an in-memory file system. They check the byte layout of the
 * packed file, the console reports for bad counts, tags and members, and failures on output
 * creation, writes, short reads and oversized members, each of which deletes the output. Expected
 * files are built from 16-byte entries: an RMAP entry first, then one index entry per member, then
 * each member's header repeated and followed by its data.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "common/console.h"
#include "common/filesys.h"
#include "formats/lfd.h"
#include "support/memory_file_system.h"
#include "support/tool_runs.h"
#include "support/write_faults.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

using Bytes = std::vector<uint8_t>;

// The member files for the cases: known extensions, one unknown extension (.DOC), an empty file,
// and a path whose base name is longer than 8 characters.
struct Packer : testing::ToolRuns {
  Packer() {
    fs.put("BRIEF.DLT", "delta");
    fs.put("BRIEF.PLT", "pal");
    fs.put("MUSIC.MID", "midi!");
    fs.put("README.DOC", "doc");
    fs.put("EMPTY.TXT", "");
    fs.put("D:\\ART\\LONGNAMEXX.DLT", "long");
  }
  int operator()(std::string_view text) { return texpack_makefile(text); }
};

// An index entry or member header as the format lays it out: the type in 4
// bytes and the name in 8, each padded with zeros, then the length.
Bytes entry(std::string_view type, std::string_view name, uint32_t length) {
  // The type sits in bytes 0 to 3, the name in bytes 4 to 11, and the length in bytes 12 to 15,
  // least significant byte first.
  Bytes e(16, 0);
  std::copy(type.begin(), type.end(), e.begin());
  std::copy(name.begin(), name.end(), e.begin() + 4);
  for (int k = 0; k < 4; ++k) e[12 + size_t(k)] = uint8_t(length >> (8 * k));
  return e;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(LfdCommand, Layout) {
  struct Case {
    const char* name;
    const char* makefile;
    Bytes want;
  } cases[] = {
      {"no members", "LFD OUT.LFD 0\r\n", entry("RMAP", "resource", 0)},
      {"two members: index at 16 and 32, first header at 48, data at 64", "LFD OUT 2\r\nBRIEF.DLT\r\nbrief.plt\r\n",
       cat({entry("RMAP", "resource", 32), entry("DELT", "brief", 5), entry("PLTT", "brief", 3),
            entry("DELT", "brief", 5), text("delta"), entry("PLTT", "brief", 3), text("pal")})},
      {"type from the extension or from the tag; empty member; name cut to 8",
       "LFD OUT.LFD 4\r\nMUSIC.MID\r\nREADME.DOC TEXT\r\nEMPTY.TXT\r\nD:\\ART\\LONGNAMEXX.DLT\r\n",
       cat({entry("RMAP", "resource", 64), entry("GMID", "music", 5), entry("TEXT", "readme", 3),
            entry("TEXT", "empty", 0), entry("DELT", "longname", 4), entry("GMID", "music", 5), text("midi!"),
            entry("TEXT", "readme", 3), text("doc"), entry("TEXT", "empty", 0), entry("DELT", "longname", 4),
            text("long")})},
  };
  for (const Case& c : cases) {
    Packer run;
    // In the two-member case the RMAP entry's length is 32, 16 bytes per index entry, so the first
    // member header follows at 48. Names are the base names in lowercase, cut to 8 characters. A
    // member without a tag takes its type from its extension, so .TXT becomes TEXT.
    EXPECT_EQ(run(c.makefile), 0) << c.name << "\n" << run.console.text();
    EXPECT_EQ(run.file("OUT.LFD"), c.want) << c.name;
  }
}

TEST(LfdCommand, Reports) {
  struct Case {
    const char* name;
    const char* makefile;
    const char* console;
  } cases[] = {
      {"console lines", "LFD OUT.LFD 2\r\nBRIEF.DLT\r\nREADME.DOC TEXT\r\n\r\n",
       "Writing OUT.LFD\nAdding BRIEF.DLT\nAdding README.DOC\n"},
      {"count not a number", "LFD OUT.LFD X\r\n", "Syntax: Invalid number: X line: 1\n"},
      {"count missing", "LFD OUT.LFD\r\n", "Syntax: Invalid number:  line: 1\n"},
      {"negative count", "LFD OUT.LFD -1\r\n", "Syntax: Invalid number: -1 line: 1\n"},
      {"count beyond the map's length", "LFD OUT.LFD 268435456\r\n", "Syntax: Invalid number: 268435456 line: 1\n"},
      {"tag of five characters", "LFD OUT.LFD 1\r\nBRIEF.DLT DELTA\r\n",
       "Writing OUT.LFD\nSyntax: Invalid LFD tag:DELTA line: 2\nDeleting OUT.LFD\n"},
      {"unknown extension without a tag", "LFD OUT.LFD 2\r\nBRIEF.DLT\r\nREADME.DOC\r\n",
       "Writing OUT.LFD\nAdding BRIEF.DLT\nSyntax: Unrecognized extension: .DOC you must supply a tag line: 3\n"
       "Deleting OUT.LFD\n"},
      {"tag of three characters", "LFD OUT.LFD 1\r\nREADME.DOC TXT\r\n",
       "Writing OUT.LFD\nSyntax: Invalid tag:TXT line: 2\nDeleting OUT.LFD\n"},
      {"missing member", "LFD OUT.LFD 1\r\nNONE.DLT\r\n",
       "Writing OUT.LFD\nError opening file NONE.DLT line: 2\nDeleting OUT.LFD\n"},
      {"fewer member lines than the count", "LFD OUT.LFD 2\r\nBRIEF.DLT\r\n\r\n",
       "Writing OUT.LFD\nAdding BRIEF.DLT\nSyntax: Unrecognized extension:  you must supply a tag line: 3\n"
       "Deleting OUT.LFD\n"},
      {"a failed LFD does not stop the run", "LFD A.LFD 1\r\nNONE.DLT\r\n\r\nLFD B.LFD 0\r\n",
       "Writing A.LFD\nError opening file NONE.DLT line: 2\nDeleting A.LFD\nWriting B.LFD\n"},
  };
  // A bad count is refused before the output is created, so no Writing line appears. 268435456 is
  // 2 to the 28th, and at 16 bytes per index entry it would make the RMAP length 2 to the 32nd. In
  // the short-file case the empty line is read as a member line with no name and no extension.
  for (const Case& c : cases) {
    Packer run;
    // A case fails exactly when its expected console text carries a line number. In the last case
    // this makes the run exit 1 even though B.LFD is still written.
    const bool fails = std::string(c.console).find("line:") != std::string::npos;
    EXPECT_EQ(run(c.makefile), fails ? 1 : 0) << c.name;
    EXPECT_EQ(run.console.text(), c.console) << c.name;
    if (fails) {
      EXPECT_FALSE(run.fs.exists("OUT.LFD")) << c.name;
    }
  }
}

TEST(LfdCommand, RefusedOutput) {
  Packer run;
  // The output is refused before anything is written, so the console shows neither a Writing line
  // nor a Deleting line.
  run.fs.refuse_create("OUT.LFD");
  EXPECT_EQ(run("LFD OUT.LFD 1\r\nBRIEF.DLT\r\n\r\n"), 1);
  EXPECT_EQ(run.console.text(), "Error creating file OUT.LFD line: 1\n");
}

// Every write of the command, failed in turn, is reported and leaves no LFD.
TEST(LfdCommand, EveryWriteFault) {
  const char* makefile = "LFD OUT.LFD 3\r\nBRIEF.DLT\r\nMUSIC.MID\r\nEMPTY.TXT\r\n\r\n";
  Packer clean;
  // With io_buffer at 4 the clean run makes more than six writes, and each is failed in turn in a
  // fresh run.
  clean.io_buffer = 4;
  ASSERT_EQ(clean(makefile), 0);
  const int writes = clean.fs.writes();
  ASSERT_GT(writes, 6);
  const int faults = testing::every_write_fails([&](int k) {
    Packer run;
    run.io_buffer = 4;
    run.fs.fail_write_at(k);
    const int code = run(makefile);
    if (run.fs.writes() < k) {
      EXPECT_EQ(code, 0);
      return false;
    }
    EXPECT_EQ(code, 1) << k;
    EXPECT_NE(run.console.text().find("Error: Write fault file: OUT.LFD\n line: 4\nDeleting OUT.LFD\n"),
              std::string::npos)
        << k << "\n"
        << run.console.text();
    EXPECT_FALSE(run.fs.exists("OUT.LFD")) << k;
    return true;
  });
  EXPECT_EQ(faults, writes);
}

// A member that yields fewer bytes than its size would leave lengths that lie.
TEST(LfdCommand, ShortMemberRead) {
  Packer run;
  // The file holds 1000 bytes, but its reads stop after 600, so the copied data falls short of the
  // size taken for the member's length.
  run.fs.put("BIG.DLT", Bytes(1000, 7));
  run.fs.cut_reads("BIG.DLT", 600);
  EXPECT_EQ(run("LFD OUT.LFD 1\r\nBIG.DLT\r\n\r\n"), 1);
  EXPECT_EQ(run.console.text(),
            "Writing OUT.LFD\nAdding BIG.DLT\nError: Read fault file: BIG.DLT\n line: 2\nDeleting OUT.LFD\n");
  EXPECT_FALSE(run.fs.exists("OUT.LFD"));
}

// Positions are 32-bit: more members than a 16-bit index could place.
TEST(LfdCommand, ManyMembers) {
  const uint32_t members = 3000;
  Packer run;
  std::string makefile = "LFD OUT.LFD " + std::to_string(members) + "\r\n";
  for (uint32_t i = 0; i < members; ++i) makefile += "BRIEF.DLT\r\n";
  ASSERT_EQ(run(makefile), 0) << run.console.text().substr(0, 200);
  const Bytes out = run.file("OUT.LFD");
  // The index holds 16-byte entries with the RMAP entry first, and each member then takes a
  // 16-byte header plus its 5 data bytes. So 3000 members give 48016 bytes of index followed by
  // 63000 bytes of members.
  const uint64_t index_end = 16ull * (members + 1);
  ASSERT_EQ(out.size(), index_end + members * (16 + 5));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), entry("RMAP", "resource", 16 * members));
  const Bytes member = entry("DELT", "brief", 5);
  // Entry 2047 is the first whose index entry starts at byte 32768, past the signed 16-bit range.
  // The last member's header starts at 48016 + 2999 * 21 = 110995.
  for (uint32_t i : {0u, 2046u, 2047u, members - 1}) {
    EXPECT_EQ(Bytes(out.begin() + 16 * (i + 1), out.begin() + 16 * (i + 2)), member) << i;
    const size_t at = size_t(index_end + i * 21);
    EXPECT_EQ(Bytes(out.begin() + at, out.begin() + at + 16), member) << i;
  }
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// A member of 4 GB or more has no length the format can hold.
TEST(LfdCommand, MemberTooLarge) {
  // A handle that reports 2 to the 32nd bytes and whose reads return nothing, so only the size
  // check can stop this member.
  struct HugeHandle : FileHandle {
    size_t read(void*, size_t) override { return 0; }
    size_t write(const void*, size_t) override { return 0; }
    bool seek(uint64_t) override { return true; }
    uint64_t size() override { return uint64_t(1) << 32; }
    bool close() override { return true; }
  };
  // Hands out the huge handle for HUGE.DLT and the in-memory files for every other name.
  struct Files : MemoryFileSystem {
    std::unique_ptr<FileHandle> open_read(std::string_view name) override {
      if (name == "HUGE.DLT") return std::make_unique<HugeHandle>();
      return MemoryFileSystem::open_read(name);
    }
  } fs;
  fs.put("MAKE.TXT", "LFD OUT.LFD 1\r\nHUGE.DLT\r\n\r\n");
  StringConsole console;
  // Runs texpack directly with this file system, with /m naming make.txt as the makefile.
  EXPECT_EQ(run_texpack({"/m", "make.txt"}, console, fs), 1);
  EXPECT_EQ(console.text(),
            "Writing OUT.LFD\nError: Member larger than 4 GB file: HUGE.DLT\n line: 2\nDeleting OUT.LFD\n");
  EXPECT_FALSE(fs.exists("OUT.LFD"));
}

}  // namespace
}  // namespace kit
