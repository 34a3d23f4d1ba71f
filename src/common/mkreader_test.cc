#include "common/mkreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/memory_file_system.h"
#include "support/memory_run.h"

namespace kit {
namespace {

// A makefile in memory and a reader over it.
struct Makefile : testing::MemoryRun {
  explicit Makefile(std::string_view text, size_t load = MakefileReader::kDefaultLoad) {
    fs.put("MAKE.TXT", text);
    EXPECT_TRUE(file.open_read("MAKE.TXT"));
    reader.emplace(file, load);
  }
  std::string read(Strip strip = Strip::kNo) {
    std::string line;
    reader->read_line(line, strip);
    return line;
  }

  File file{rt};
  std::optional<MakefileReader> reader;
};

const size_t kLoads[] = {1, 2, 3, MakefileReader::kDefaultLoad};

TEST(MakefileReader, LineEndsAndTheEndOfTheText) {
  const std::string x300(300, 'x'), x255(255, 'x'), x4096(kMaxMakefileLine, 'x');
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // then the text has ended
  } cases[] = {
      {"A\rB\r", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},  // line feeds alone, as saved on Linux
      {"A\nB", {"A", "B"}},
      {"A\r\rB", {"A", "", "B"}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\n\nB", {"A", "", "B"}},
      {"\r\n", {""}},
      {"", {}},
      {"AB\x1a"
       "CD\r\nEF",
       {"AB"}},  // Ctrl-Z in mid-line ends the text
      {"A\r\n\x1a\r\nB", {"A"}},
      {"\x1a"
       "A",
       {}},
      {"A\tB # c\r\n", {"A\tB # c"}},
      {std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}},
      {x300 + "\r\nNEXT", {x300, "NEXT"}},
      {x255 + "\r\nNEXT\r\n", {x255, "NEXT"}},
      {x4096 + "\nNEXT", {x4096, "NEXT"}},
      // Lines of blanks and tabs alone are empty lines.
      {"A\r\n  \t \r\nB", {"A", "", "B"}},
      {" A \n", {" A "}},
  };
  for (const Case& c : cases) {
    for (size_t load : kLoads) {
      Makefile m(c.text, load);
      std::string where = ::testing::PrintToString(c.text) + " load " + std::to_string(load);
      for (size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_FALSE(m.reader->at_end()) << where << " before line " << i + 1;
        EXPECT_EQ(m.read(), c.lines[i]) << where << " line " << i + 1;
      }
      EXPECT_TRUE(m.reader->at_end()) << where;
      // Past the end every read gives an empty line, and still counts.
      EXPECT_EQ(m.read(), "") << where;
      EXPECT_EQ(m.reader->line_number(), c.lines.size() + 1) << where;
      // The short last load is the end of the text, not a transfer fault that
      // a command's own io_failed check would then report.
      EXPECT_EQ(io_failed(m.rt), 0) << where;
    }
  }
}

// A line longer than the kit takes is never cut into a shorter name: it is
// refused with its number, and nothing after it is read (a file without line
// ends, such as /dev/zero, is refused at once).
TEST(MakefileReader, ALineTooLongEndsTheMakefile) {
  const std::string x4097(kMaxMakefileLine + 1, 'x');
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // read before the refused line
  } cases[] = {
      {x4097 + "\nSIMPLE B\n", {}},
      {std::string(100000, '\0'), {}},
      {"SIMPLE A\r\n" + x4097 + "zz.bm\r\n\r\nSIMPLE B\r\n", {"SIMPLE A"}},
  };
  for (const Case& c : cases) {
    for (size_t load : {size_t(7), MakefileReader::kDefaultLoad}) {
      Makefile m(c.text, load);
      for (const std::string& line : c.lines) {
        m.reader->begin_block();
        EXPECT_EQ(m.read(), line);
      }
      EXPECT_FALSE(m.reader->block_refused());
      EXPECT_EQ(m.read(), "");
      EXPECT_TRUE(m.reader->block_refused());
      EXPECT_TRUE(m.reader->lines_not_run());
      EXPECT_TRUE(m.reader->at_end());
      EXPECT_EQ(m.console.text(), "Error: Line longer than 4096 characters, the makefile is not read further line: " +
                                      std::to_string(c.lines.size() + 1) + "\n");
    }
  }
}

// Notepad's "Unicode" (UTF-16 with its mark, either byte order) and UTF-8
// with its mark read as the same lines.
TEST(MakefileReader, UnicodeMarksChooseTheEncoding) {
  auto utf16 = [](std::u16string_view text, bool little) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : text) {
      const char lo = char(u & 0xFF), hi = char(u >> 8);
      bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return bytes;
  };
  const std::u16string text = u"SIMPLE t\u00fcr.bm\r\nwall.bmp \U0001F600\r\n\r\n\x1a\r\nNOT READ";
  const std::vector<std::string> lines = {"SIMPLE t\xC3\xBCr.bm", "wall.bmp \xF0\x9F\x98\x80", ""};
  for (const std::string& file :
       {utf16(text, true), utf16(text, false),
        "\xEF\xBB\xBF" + std::string("SIMPLE t\xC3\xBCr.bm\r\nwall.bmp \xF0\x9F\x98\x80\r\n\r\n")}) {
    for (size_t load : kLoads) {
      Makefile m(file, load);
      for (const std::string& line : lines)
        EXPECT_EQ(m.read(), line) << ::testing::PrintToString(file) << " load " << load;
      EXPECT_TRUE(m.reader->at_end()) << ::testing::PrintToString(file) << " load " << load;
    }
  }
}

TEST(MakefileReader, StripFlagCutsTheCommentAndUpcases) {
  struct Case {
    Strip strip;
    const char* line;
  } cases[] = {
      {Strip::kYes, "SET INDIR D:\\ART  "},
      {Strip::kNo, "Set indir d:\\art  # sources"},
  };
  for (const Case& c : cases) {
    Makefile m("Set indir d:\\art  # sources\r\nnext\r\n");
    EXPECT_EQ(m.read(c.strip), c.line);
    EXPECT_EQ(m.read(c.strip), c.strip == Strip::kYes ? "NEXT" : "next");
  }
}

TEST(MakefileReader, SkipBlockEndsAtTheNextEmptyLine) {
  struct Case {
    const char* text;
    int read_by_command;  // lines read before skip_block, the first line included
    uint64_t after_skip;  // line_number after skip_block
    const char* next;     // the line read after that
  } cases[] = {
      {"SIMPLE A\r\nPIC\r\n\r\nNEXT\r\n", 2, 3, "NEXT"},
      // A line of blanks ends a block; a comment line does not.
      {"SIMPLE A\r\nPIC\r\n  \r\nMORE\r\n\r\nNEXT", 2, 3, "MORE"},
      {"SIMPLE A\r\nPIC\r\n# note\r\nMORE\r\n\r\nNEXT", 2, 5, "NEXT"},
      {"SIMPLE A\r\n# note\r\n\r\nNEXT", 1, 3, "NEXT"},
      // The command already consumed its empty line: the next block goes too.
      {"SIMPLE A\r\nPIC\r\n\r\nY\r\nZ\r\n\r\nNEXT", 3, 6, "NEXT"},
      {"X\nPIC\n\nNEXT\n", 1, 3, "NEXT"},
      // The last block needs no empty line after it.
      {"SIMPLE A\r\nPIC", 1, 2, ""},
      {"SIMPLE A\r\nPIC", 2, 2, ""},
      {"SIMPLE A\r\nPIC\r\n\x1aQ\r\n\r\nR", 1, 2, ""},
  };
  for (const Case& c : cases) {
    for (size_t load : kLoads) {
      Makefile m(c.text, load);
      for (int i = 0; i < c.read_by_command; ++i) m.read(Strip::kYes);
      m.reader->skip_block();
      EXPECT_EQ(m.reader->line_number(), c.after_skip) << ::testing::PrintToString(c.text) << " load " << load;
      EXPECT_EQ(m.read(Strip::kYes), c.next) << ::testing::PrintToString(c.text);
    }
  }
}

TEST(MakefileReader, SkipBlockNamesTheLinesItPassesOver) {
  struct Case {
    bool after_failure;
    const char* console;
  } cases[] = {
      {false,
       "Error: Not taken by the block before it: extra line: 3\n"
       "Error: Skipped, no empty line ends the block before it: SIMPLE B line: 5\n"},
      {true, "Error: Skipped with the failed block before it: SIMPLE B line: 5\n"},
  };
  for (const Case& c : cases) {
    Makefile m("SIMPLE A\r\nPIC\r\n  extra \r\n # note\r\nSIMPLE B\r\n\r\nNEXT\r\n");
    m.reader->set_command_words({"SIMPLE"});
    m.read(Strip::kYes);
    m.reader->begin_block();
    m.read(Strip::kYes);
    EXPECT_FALSE(m.reader->lines_not_run());
    m.reader->skip_block(c.after_failure);
    EXPECT_EQ(m.console.text(), c.console) << c.after_failure;
    EXPECT_TRUE(m.reader->lines_not_run());
    EXPECT_EQ(m.read(), "NEXT");
  }
}

TEST(MakefileReader, SetStoresOrClearsAPrefix) {
  const std::string path(100, 'P');
  struct Case {
    std::string text;
    bool ok;
    std::string indir, outdir, paldir;
    std::string console;
  } cases[] = {
      {"SET indir d:\\art  # sources", true, "D:\\ART\\", "OUT\\", "PAL\\", ""},
      {"SET OUTDIR D:", true, "IN\\", "D:", "PAL\\", ""},
      {"SET OUTDIR", true, "IN\\", "", "PAL\\", ""},
      {"SET PALDIR PALS\\", true, "IN\\", "OUT\\", "PALS\\", ""},
      {"set paldir /x pals b", true, "IN\\", "OUT\\", "PALS\\", ""},   // switches and more fields ignored
      {"SET INDIR " + path, true, path + "\\", "OUT\\", "PAL\\", ""},  // kept whole
      {"\r\n# c\r\nSET TEMPDIR X", false, "IN\\", "OUT\\", "PAL\\", "Syntax: Invalid SET statement  line: 3\n"},
      {"SET INDIRECT X", false, "IN\\", "OUT\\", "PAL\\", "Syntax: Invalid SET statement  line: 1\n"},
      {"SET", false, "IN\\", "OUT\\", "PAL\\", "Syntax: Invalid SET statement  line: 1\n"},
  };
  for (const Case& c : cases) {
    Makefile m(c.text);
    m.rt.indir = "IN\\";
    m.rt.outdir = "OUT\\";
    m.rt.paldir = "PAL\\";
    CommandRecord record;
    std::string line;
    do {
      m.reader->read_line(line, Strip::kYes);
      split_line(line, record, false);
    } while (record.field(0).empty() && !m.reader->at_end());
    EXPECT_EQ(m.reader->run_set(record), c.ok) << c.text;
    EXPECT_EQ(m.rt.indir, c.indir) << c.text;
    EXPECT_EQ(m.rt.outdir, c.outdir) << c.text;
    EXPECT_EQ(m.rt.paldir, c.paldir) << c.text;
    EXPECT_EQ(m.console.text(), c.console) << c.text;
  }
}

TEST(MakefileReader, ReportsCarryTheLastLineRead) {
  struct Case {
    const char* what;
    std::function<void(Makefile&)> report;
    const char* console;
  } cases[] = {
      {"line", [](Makefile& m) { m.reader->report_line(); }, " line: 2\n"},
      {"syntax", [](Makefile& m) { m.reader->report_syntax("For making WAX files, use SPRPACK"); },
       "Syntax: For making WAX files, use SPRPACK line: 2\n"},
      {"empty syntax", [](Makefile& m) { m.reader->report_syntax(""); }, " line: 2\n"},
      {"warning", [](Makefile& m) { m.reader->report_warning("Extra characters in SEQ8="); },
       "Warning: Extra characters in SEQ8= line: 2\n"},
      // A message that leaves its line open is completed on the same line...
      {"open",
       [](Makefile& m) {
         File f(m.rt);
         EXPECT_FALSE(open_input(m.rt, f, "PIC", ".bmp"));
         m.reader->report_line();
       },
       "Error opening file PIC.bmp line: 2\n"},
      // ...one that ends its line is followed by the number on a line of its own.
      {"file error",
       [](Makefile& m) {
         report_file_error(m.rt, "Read fault", m.file);
         m.reader->report_line();
       },
       "Error: Read fault file: MAKE.TXT\n line: 2\n"},
  };
  for (const Case& c : cases) {
    Makefile m("SIMPLE OUT\r\nPIC\r\n\r\n");
    m.read();
    m.read();
    c.report(m);
    EXPECT_EQ(m.console.text(), c.console) << c.what;
  }
}

TEST(MakefileReader, LineNumbersGoPastSixteenBits) {
  Makefile m(std::string(70000, '\n') + "X");
  while (!m.reader->at_end()) m.read();
  m.reader->report_line();
  EXPECT_EQ(m.console.text(), " line: 70001\n");
}

TEST(MakefileReader, MessageWritesItsLinesUnchanged) {
  struct Case {
    const char* text;
    const char* console;
    const char* next;
  } cases[] = {
      {"MESSAGE\r\nHello # world\r\n\r\nNEXT", "Hello # world\n\n", "NEXT"},
      // A line of blanks is an empty line: it ends the message.
      {"MESSAGE x\r\nA\r\n  \r\nB\r\n\r\nNEXT", "A\n\n", "B"},
      {"MESSAGE\r\nA", "A\n\n", ""},  // the end of the text ends the message
  };
  for (const Case& c : cases) {
    Makefile m(c.text);
    m.read(Strip::kYes);
    m.reader->run_message();
    EXPECT_EQ(m.console.text(), c.console) << c.text;
    EXPECT_EQ(m.read(Strip::kYes), c.next) << c.text;
  }
}

}  // namespace
}  // namespace kit
