/*
 * Tests the makefile's FILM command end to end: each test runs a makefile text through texpack on
 * an in-memory file system and compares the console text and the bytes of the written film.
 * Expected films are built from little-endian 16-bit words, zero-padded name fields and
 * concatenation, and one_block_film gives the common one-block shape. The tests cover the header
 * and block counts, the ways a film can end and what each leaves for the next makefile command,
 * and syntax reports with their line numbers. They also cover outputs that cannot be created, the
 * limits of the count fields, random words that repeat from run to run, and write faults, where
 * each failure deletes the output.
 */
#include <gtest/gtest.h>

#include "formats/film.h"
#include "support/little_endian.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"
#include "support/write_faults.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

using testing::Bytes;
using testing::words;

// Every run starts with a 4 by 4 picture A.BMP on hand, for the SIMPLE commands that EndOfTheFilm
// places after a film.
struct Tool : testing::ToolRuns {
  Tool() { fs.put("A.BMP", testing::make_bmp(testing::sample_picture(4, 4, 1))); }
  // Runs `text` as a makefile and returns texpack's exit code, which the tests expect to be 0 on
  // success and 1 after any failed command.
  int operator()(std::string_view text) { return texpack_makefile(text); }
};

// Little-endian 16-bit words, for writing expected files compactly.
Bytes text(std::string_view s, size_t size) {
  // Copies the characters and pads with zero bytes up to `size`, so name fields keep their fixed
  // width; a longer string is cut to `size`.
  Bytes out(s.begin(), s.end());
  out.resize(size, 0);
  return out;
}

// Joins the parts in order into one byte string.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A film of one VIEW block named "b" holding `records` (END included).
Bytes one_block_film(int length, const Bytes& records, int record_count, const Bytes& end_name = text("", 8)) {
  // The third word of the block's own header is 22 plus the record bytes. In CompilesAScript the
  // records take 10 bytes, which gives 32. The closing END block carries `end_name`, and the film
  // header counts one block.
  return cat({words({4, length, 1}), text("VIEW", 4), text("b", 8), words({22 + int(records.size()), 0}),
              words({2, record_count, int(records.size())}), records, text("END", 4), end_name, words({18, 0, 1})});
}

TEST(FilmCommand, CompilesAScript) {
  Tool run;
  // The length line "3.0" is stored as 30 in the header's second word, and the block name SCENE is
  // written lowercased as "scene".
  ASSERT_EQ(run("FILM X.FLM\r\n3.0\r\n>VIEW SCENE\r\n*TIME* 0\r\nEND\r\n>END\r\n\r\n"), 0) << run.console.text();
  EXPECT_EQ(run.console.text(), "Writing X.FLM\n");
  Bytes want = cat({words({4, 30, 1}), text("VIEW", 4), text("scene", 8), words({32, 0}), words({2, 2, 10}),
                    words({6, 3, 0}), words({4, 2}), text("END", 4), text("", 8), words({18, 0, 1})});
  EXPECT_EQ(run.file("X.FLM"), want);
}

TEST(FilmCommand, CommandLines) {
  // Each script is one VIEW block named "b" in a film of length 125.
  struct Case {
    const char* lines;
    Bytes records;
    int record_count;
  } cases[] = {
      {"END #######END OF BLOCK######", words({4, 2}), 1},
      {"move -1 2 3 4\r\nEND", words({12, 4, -1, 2, 3, 4, 4, 2}), 2},
      {"MOVETO 1 2 3 4 5 6 7\r\nEND", words({18, 4, 1, 2, 3, 4, 5, 6, 7, 4, 2}), 2},
      {"\"21\" 1 2 3 4 5\r\nEND", words({14, 21, 1, 2, 3, 4, 5, 4, 2}), 2},
      {"\"$15\"\r\nEND", words({4, 21, 4, 2}), 2},
      {"\"-1\" 1 2 3 4 5 6 7 8 9 10\r\nEND", words({24, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 4, 2}), 2},
      {"\"2\" 7", words({6, 2, 7}), 1},  // a numbered END closes the block too
      {"CUT FadeLeft End\r\nEND", words({8, 18, 13, 3, 4, 2}), 2},
      {"SOUND On 80% 2 3\r\nEND", words({12, 25, 1, 80, 2, 3, 4, 2}), 2},
      {"ANIMATE Backwards 4\r\n*TIME* 1.25\r\nEND", words({8, 8, -1, 4, 6, 3, 12, 4, 2}), 3},
      {"*TIME* FINAL\r\nTIME FILMLENGTH\r\nEND", words({6, 3, 124, 6, 3, 125, 4, 2}), 3},
      {"VAR CENTER ABOVE\r\nLAYER $FFFF\r\nEND", words({8, 10, 127, -200, 6, 6, -1, 4, 2}), 3},
  };
  for (const Case& c : cases) {
    Tool run;
    // Each case's lines are wrapped into a film of length "12.5 Seconds", stored as 125, holding
    // one block named b and closed by >END.
    std::string script = std::string("FILM X\r\n12.5 Seconds\r\n>VIEW b\r\n") + c.lines + "\r\n>END\r\n\r\n";
    ASSERT_EQ(run(script), 0) << c.lines << "\n" << run.console.text();
    EXPECT_EQ(run.file("X.flm"), one_block_film(125, c.records, c.record_count)) << c.lines;
  }
}

TEST(FilmCommand, EndOfTheFilm) {
  struct Case {
    const char* name;
    const char* end;  // the lines after the block, up to the next command
    Bytes end_name;
    bool next_command_runs;
  } cases[] = {
      {"an >END line", ">END\r\n\r\n", text("", 8), true},
      {"an >END line with a name", ">end Final  # done\r\n\r\n", text("final", 8), true},
      {"an empty line", "\r\n", text("UNTITLED", 8), false},
      {"a comment line", "# that's all\r\n\r\n", text("UNTITLED", 8), true},
      {"the end of the makefile", "", text("UNTITLED", 8), false},
  };
  for (const Case& c : cases) {
    Tool run;
    // Every case has the same one-block film of length 0; only the lines after its END differ.
    std::string script = std::string("FILM X.FLM\r\n0\r\n>VIEW b\r\nEND\r\n") + c.end;
    // A film that ended on its empty line leaves the next block to be
    // skipped as the rest of its own, and that is said.
    if (*c.end) script += "SIMPLE Y.BM\r\nA\r\n\r\nSIMPLE Z.BM\r\nA\r\n\r\n";
    const bool skipped = *c.end && !c.next_command_runs;
    EXPECT_EQ(run(script), skipped ? 1 : 0) << c.name << "\n" << run.console.text();
    EXPECT_EQ(run.console.text().find(
                  "Error: Skipped, no empty line ends the block before it: SIMPLE Y.BM line: 6\n") != std::string::npos,
              skipped)
        << c.name << "\n"
        << run.console.text();
    // The end block's name is the name on the >END line, lowercased, or empty for a bare >END;
    // every other ending stores UNTITLED.
    EXPECT_EQ(run.file("X.FLM"), one_block_film(0, words({4, 2}), 1, c.end_name)) << c.name;
    if (*c.end) {
      // Y.BM exists only when the block after the film ran. Z.BM, which follows its own empty
      // line, is built in every case that has trailing commands.
      EXPECT_EQ(run.fs.exists("Y.BM"), c.next_command_runs) << c.name;
      EXPECT_TRUE(run.fs.exists("Z.BM")) << c.name;
    }
  }
}

TEST(FilmCommand, EmptyFilm) {
  Tool run;
  // A film with no blocks: "$10" gives length 16, the header counts 0 blocks, and only the END
  // block follows.
  ASSERT_EQ(run("FILM X.FLM\r\n$10\r\n>END\r\n"), 0);
  EXPECT_EQ(run.file("X.FLM"), cat({words({4, 16, 0}), text("END", 4), text("", 8), words({18, 0, 1})}));
}

TEST(FilmCommand, SyntaxErrorsDeleteTheOutput) {
  struct Case {
    const char* script;  // after "FILM X.FLM"
    const char* report;  // the line between "Writing" and "Deleting"
  } cases[] = {
      {"\r\nX\r\n\r\n", "Syntax: Bad value: X line: 2"},
      {"\r\n\r\n", "Syntax: Bad value:  line: 2"},
      {"\r\n-5\r\n\r\n", "Syntax: Bad value:  line: 2"},
      {"\r\nFINAL\r\n\r\n", "Syntax: Bad value: FINAL line: 2"},
      {"\r\nFILMLENGTH\r\n\r\n", "Syntax: Bad value: FILMLENGTH line: 2"},
      {"\r\n1\r\n>FOO\r\n\r\n", "Syntax: Unknown keyword >FOO line: 3"},
      {"\r\n1\r\nEND\r\n\r\n", "Syntax: Block identifier expected line: 3"},
      {"\r\n1\r\n>VIEW NINECHARS\r\n\r\n", "Syntax: Filename must be <=8 characters line: 3"},
      {"\r\n1\r\n>VIEW A\r\n>VIEW B\r\n\r\n", "Syntax: Every block must end with END command line: 4"},
      {"\r\n1\r\n>VIEW A\r\n\"2X\" 1\r\n\r\n", "Syntax: Invalid number: 2X line: 4"},
      {"\r\n1\r\n>VIEW A\r\n\"\r\n\r\n", "Syntax: Invalid number:  line: 4"},
      {"\r\n1\r\n>VIEW A\r\nMOVE 1 2 3 X\r\n\r\n", "Syntax: Unrecognized parameters line: 4"},
      {"\r\n1\r\n>VIEW A\r\nMOVE 1 2 3 4/5\r\n\r\n", "Syntax: Unrecognized parameters line: 4"},
      {"\r\n1\r\n>VIEW A\r\nLAYER -32000\r\n\r\n", "Syntax: Unrecognized parameters line: 4"},
      {"\r\n1\r\n>VIEW A\r\nMOVE 1 2 3 4 5\r\n\r\n", "Syntax: Wrong number of parameters line: 4"},
      {"\r\n1\r\n>VIEW A\r\nEND 1\r\n\r\n", "Syntax: Wrong number of parameters line: 4"},
      {"\r\n1\r\n>VIEW A\r\n\"9\" 1 2 3 4 5 6 7 8 9 10 11\r\n\r\n", "Syntax: Wrong number of parameters line: 4"},
      {"\r\n1\r\n>VIEW A\r\n-MOVE 1 2 3 4\r\n\r\n", "Syntax: Unknown keyword -MOVE line: 4"},
      {"\r\n1\r\n>VIEW A\r\n*TIME* 1\r\n\r\n", "Syntax: Unknown keyword  line: 5"},
      {"\r\n1\r\n>VIEW A\r\n# comment\r\n\r\n", "Syntax: Unknown keyword  line: 4"},
      {"\r\n1\r\n>VIEW A\r\nEND\r\n>VIEW B\r\n", "Syntax: Unknown keyword  line: 6"},
      // The film's own FRAME and SWITCH lines are no makefile commands it took.
      {"\r\n1\r\n>VIEW A\r\nFRAME 1 2\r\nSWITCH 1\r\nMOVE 1 2 3 4 5\r\n\r\n",
       "Syntax: Wrong number of parameters line: 6"},
  };
  for (const Case& c : cases) {
    Tool run;
    // Every case exits 1 with its report between Writing and Deleting, and no X.FLM is left
    // behind.
    EXPECT_EQ(run(std::string("FILM X.FLM") + c.script), 1) << c.script;
    EXPECT_EQ(run.console.text(), std::string("Writing X.FLM\n") + c.report + "\nDeleting X.FLM\n") << c.script;
    EXPECT_FALSE(run.fs.exists("X.FLM")) << c.script;
  }
}

TEST(FilmCommand, OutputThatCannotBeCreated) {
  struct Case {
    const char* script;
    const char* console;
  } cases[] = {
      {"FILM\r\n1\r\n>END\r\n\r\n", "Error: Empty filename  line: 1\n"},
      {"SET OUTDIR NODIR\r\nFILM XY\r\n1\r\n>END\r\n\r\n", "Error creating file NODIR\\XY.flm line: 2\n"},
  };
  for (const Case& c : cases) {
    Tool run;
    // The refusal is set for both cases, but the first fails earlier, at its empty output name.
    // Neither case prints a Writing line, because the output is created before that line is
    // written.
    run.fs.refuse_create("NODIR\\XY.flm");
    EXPECT_EQ(run(c.script), 1) << c.script;
    EXPECT_EQ(run.console.text(), c.console) << c.script;
  }
}

TEST(FilmCommand, RandomWordsAreTheSameInEveryRun) {
  // The generator runs on from one film to the next and restarts with the
  // program.
  const char* script =
      "FILM A\r\n1\r\n>VIEW b\r\nLAYER RANDOM\r\nEND\r\n>END\r\n\r\n"
      "FILM B\r\nRANDOM\r\n>VIEW b\r\nMOVE RANDOMX RANDOMY RANDOMSPEED RANDOM\r\nEND\r\n>END\r\n\r\n";
  // Two fresh runs must give the same bytes, so the random words depend only on their order within
  // a run.
  for (int i = 0; i < 2; ++i) {
    Tool run;
    ASSERT_EQ(run(script), 0) << run.console.text();
    EXPECT_EQ(run.file("A.flm"), one_block_film(1, words({6, 6, 0, 4, 2}), 2));
    EXPECT_EQ(run.file("B.flm"), one_block_film(8, words({12, 4, 275, 40, -2, 171, 4, 2}), 2));
  }
}

TEST(FilmCommand, CountsThatTheirFieldsCannotHold) {
  struct Case {
    int blocks;
    int records;  // per block, END included, each 4 bytes
    const char* report;
  } cases[] = {
      {1, 16383, nullptr},  // 65532 bytes of records
      {1, 16384, "Syntax: Too many commands in block line: 16387"},
      {32767, 1, nullptr},
      {32768, 1, "Syntax: Too many blocks line: 65537"},
  };
  for (const Case& c : cases) {
    std::string script = "FILM X\r\n1\r\n";
    for (int b = 0; b < c.blocks; ++b) {
      script += ">VIEW\r\n";
      // Each block gets records - 1 numbered commands and then its END, and every record is 4
      // bytes.
      for (int r = 1; r < c.records; ++r) script += "\"9\"\r\n";
      script += "END\r\n";
    }
    script += ">END\r\n\r\n";
    Tool run;
    int code = run(script);
    if (!c.report) {
      EXPECT_EQ(code, 0) << run.console.text();
      Bytes f = run.file("X.flm");
      ASSERT_GE(f.size(), 28u);
      // Bytes 4 and 5 hold the block count. Bytes 24 to 27 hold the first block's record count and
      // record bytes, placed after the 6-byte film header and the block's first 16 bytes.
      EXPECT_EQ(f[4] | f[5] << 8, c.blocks);
      EXPECT_EQ(f[24] | f[25] << 8, c.records);
      EXPECT_EQ(f[26] | f[27] << 8, 4 * c.records);
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(run.console.text(), std::string("Writing X.flm\n") + c.report + "\nDeleting X.flm\n");
    }
  }
}

TEST(FilmCommand, WriteFaultsDeleteTheOutput) {
  const char* script = "FILM X.FLM\r\n3.0\r\n>VIEW SCENE\r\n*TIME* 0\r\nEND\r\n>DELT D\r\nCUE 1\r\nEND\r\n>END\r\n\r\n";
  Tool clean;
  // With io_buffer at 8 the clean run makes more than four writes, and each of them is then failed
  // in turn in a fresh run.
  clean.io_buffer = 8;
  ASSERT_EQ(clean(script), 0);
  const int total = clean.fs.writes();
  ASSERT_GT(total, 4);
  const int faults = testing::every_write_fails([&](int k) {
    Tool run;
    run.io_buffer = 8;
    run.fs.fail_write_at(k);
    const int code = run(script);
    // A fault placed after the run's last write never happens, so that run succeeds and the
    // attempt does not count.
    if (run.fs.writes() < k) {
      EXPECT_EQ(code, 0);
      return false;
    }
    EXPECT_EQ(code, 1) << k;
    EXPECT_EQ(run.console.text(), "Writing X.FLM\nError: Write fault file: X.FLM\n line: 9\nDeleting X.FLM\n") << k;
    EXPECT_FALSE(run.fs.exists("X.FLM")) << k;
    return true;
  });
  // Every write of the clean run, when failed, must produce the report.
  EXPECT_EQ(faults, total);
}

}  // namespace
}  // namespace kit
