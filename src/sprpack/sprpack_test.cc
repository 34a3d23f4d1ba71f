#include "sprpack/sprpack.h"

#include <gtest/gtest.h>

#include <cctype>

#include "formats/wax.h"
#include "image/palette.h"
#include "support/little_endian.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using testing::u32;

using testing::Bytes;

struct Tool : testing::ToolRuns {
  Tool() {
    fs.put("A.BMP", testing::make_bmp(testing::sample_picture(16, 16, 1)));
    fs.put("B.BMP", testing::make_bmp(testing::sample_picture(33, 40, 2)));
    fs.put("C.PCX", testing::make_pcx(testing::sample_picture(10, 3, 3)));
    fs.put("P.BMP", std::string("GIF89a, not a picture the kit reads"));
  }
  // Runs `text` as the makefile MAKE.TXT; returns the exit code.
  int operator()(std::string_view text) { return sprpack_makefile(text); }
};

// A WAX block with one line of each section, lines 1 (WAX) to 9 (the cell).
std::string block(std::string waxes = "0: SEQ8=0,0,0,0,0,0,0,0", std::string seqs = "0: FRAMES=0",
                  std::string frames = "0: CELL=0", std::string cells = "0: BMP=A") {
  return "WAX OUT\r\nWAXES 1\r\n" + waxes + "\r\nSEQS 1\r\n" + seqs + "\r\nFRAMES 1\r\n" + frames + "\r\nCELLS 1\r\n" +
         cells + "\r\n\r\n";
}

constexpr const char* kDone = "Writing OUT.wax: cell of A       \rCreating references...\nDone.\n";

TEST(Sprpack, UsageAndMakefileName) {
  StringConsole console;
  MemoryFileSystem fs;
  EXPECT_EQ(run_sprpack({}, console, fs), 0);
  EXPECT_EQ(console.text().substr(0, console.text().find('\n')),
            "SPRPACK - converts  a set of Windows 256 color BMP and PCX files into a WAX.");
  console.clear();
  fs.put("MAKE", block());
  EXPECT_EQ(run_sprpack({"make.txt"}, console, fs), 1);
  EXPECT_EQ(console.text(), "Can't open makefile MAKE.TXT\n");
}

// A makefile run: what it says and how it ends.
struct RunCase {
  const char* name;
  std::string text;
  std::string console;
  int exit_code;
};

TEST(Sprpack, TopLevelCommands) {
  const RunCase cases[] = {
      {"one block", block(), kDone, 0},
      {"line feeds alone",
       "wax out\nwaxes 1\n0: seq8=0,0,0,0,0,0,0,0\nseqs 1\n0: frames=0\nframes 1\n0: cell=0\ncells 1\n0: bmp=a\n",
       kDone, 0},
      {"texpack command refused", "SIMPLE WALL.BM\r\nA\r\n\r\n" + block(),
       std::string("Use TEXPACK to process SIMPLE sequence. line: 1\n") + kDone, 1},
      {"unknown keyword skips its block", "FOO BAR\r\nWAX X\r\n\r\n" + block(),
       std::string("Unrecognized keyword FOO\n line: 1\n"
                   "Error: Skipped with the failed block before it: WAX X line: 2\n") +
           kDone,
       1},
      {"section word at top level", "CELLS 1\r\n\r\n", "Unrecognized keyword CELLS\n line: 1\n", 1},
      {"message and set", "MESSAGE\r\nHi # there\r\n\r\nSET OUTDIR D\r\n" + block(),
       "Hi # there\n\nWriting D\\OUT.wax: cell of A       \rCreating references...\nDone.\n", 0},
      {"bad set", "SET TEMPDIR X\r\n", "Syntax: Invalid SET statement  line: 1\n", 1},
      {"lines after the last cell are said", block().substr(0, block().size() - 2) + "FOO\r\n# note\r\n\r\n",
       std::string(kDone) + "Error: Not taken by the block before it: FOO line: 10\n", 1},
      {"a command among them", block().substr(0, block().size() - 2) + "SIMPLE x\r\nPAL GAME\r\n\r\n",
       std::string(kDone) + "Error: Skipped, no empty line ends the block before it: SIMPLE x line: 10\n"
                            "Error: Not taken by the block before it: PAL GAME line: 11\n",
       1},
      {"a block one line short takes the next command", "WAX OUT\r\nWAXES 0\r\nSEQS 0\r\nFRAMES 0\r\n" + block(),
       "Syntax: Unrecognized keyword WAX line: 5\nDeleting OUT.wax\n"
       "Error: Read as a line of the block before it: WAX OUT line: 5\n",
       1},
      {"a byte-order mark is no part of the text", "\xEF\xBB\xBF" + block(), kDone, 0},
      {"failed block, next block runs", block("0: FR=1") + block(),
       std::string("Syntax: No SEQ#= encountered line: 3\nDeleting OUT.wax\n") + kDone, 1},
  };
  for (const RunCase& c : cases) {
    Tool run;
    EXPECT_EQ(run(c.text), c.exit_code) << c.name;
    EXPECT_EQ(run.console.text(), c.console) << c.name;
  }
}

// A keyword is known in any case and only as the whole word: a word that
// merely begins like one, or is a keyword cut short, is named back to the
// user as it was written, upper-cased and whole.
TEST(Sprpack, KeywordsAreWholeWordsInAnyCase) {
  std::string lower = block();
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const RunCase cases[] = {
      {"every keyword of a block in lower case", lower, kDone, 0},
      {"mixed case", "Message\r\nhi\r\n\r\nSeT PalDir D\r\n" + block(), std::string("hi\n\n") + kDone, 0},
      {"a texpack command in lower case", "animated x.bm 1\r\na\r\n\r\n",
       "Use TEXPACK to process ANIMATED sequence. line: 1\n", 1},
      {"a keyword with more letters", "waxy OUT\r\n\r\n", "Unrecognized keyword WAXY\n line: 1\n", 1},
      {"a keyword cut short", "\r\nWA OUT\r\n\r\n", "Unrecognized keyword WA\n line: 2\n", 1},
      {"a word longer than ten letters", "AnimatedXYZ OUT\r\n\r\n", "Unrecognized keyword ANIMATEDXYZ\n line: 1\n", 1},
      {"a section word with more letters", "WAX OUT\r\nwaxesx 1\r\n\r\n",
       "Syntax: Unrecognized keyword WAXESX line: 2\nDeleting OUT.wax\n", 1},
      {"a cell field with more letters", block("0: SEQ8=0,0,0,0,0,0,0,0", "0: FRAMES=0", "0: CELL=0", "0: BMPS=A"),
       "Syntax: Invalid field: BMPS line: 9\nDeleting OUT.wax\n", 1},
  };
  for (const RunCase& c : cases) {
    Tool run;
    EXPECT_EQ(run(c.text), c.exit_code) << c.name;
    EXPECT_EQ(run.console.text(), c.console) << c.name;
    EXPECT_EQ(run.has("OUT.wax"), c.exit_code == 0) << c.name;
  }
}

// A line too long to read ends the text there, and the block it belongs to
// puts no sprite in place, although the line is only a comment.
TEST(Sprpack, ALineTooLongToReadWritesNothing) {
  Tool run;
  EXPECT_EQ(run(block("0: SEQ8=0,0,0,0,0,0,0,0", "0: FRAMES=0", "0: CELL=0", "0: BMP=A # " + std::string(5000, 'x'))),
            1);
  EXPECT_EQ(run.console.text(),
            "Error: Line longer than 4096 characters, the makefile is not read further line: 9\n"
            "Syntax: The CELLS entry must begin with #: line: 9\nDeleting OUT.wax\n");
  EXPECT_EQ(run.fs.get("OUT.wax"), nullptr);
}

TEST(Sprpack, EntryErrorsAndWarnings) {
  const std::string seq8 = "0: SEQ8=0,0,0,0,0,0,0,0";
  struct Case {
    std::string text;
    std::string console;  // the output after the WAX line; kDone follows when `done`
    bool done;
    int exit_code;
  } cases[] = {
      {block("0:SEQ8=0,0,0,0,0,0,0,0"), "Syntax: The WAXES entry must begin with #: line: 3\n", false, 1},
      {block(seq8 + " "), "Syntax: Invalid statement:  line: 3\n", false, 1},
      {block("7: " + std::string("SEQ8=0,0,0,0,0,0,0,0 FR=3 WW=$10 WH=-2")), "", true, 0},
      {block("0: SEQ8=0,0,0,0,0,0,0"), "Syntax: SEQ8= must have 8 entries line: 3\n", false, 1},
      {block("0: SEQ8=0,0,0,0,0,0,0,0,"), "Warning: Extra characters in SEQ8= line: 3\n", true, 0},
      {block("0: SEQ8=0,,0,0,0,0,0,0"), "Syntax: Bad characters in SEQ8= line: 3\n", false, 1},
      {block("0: SEQ8=0,0,0,0,0,0,0,65535"), "Syntax: tags must be <65535 line: 3\n", false, 1},
      {block("0: SEQ32=0,0"), "Syntax: SEQ32= must have 32 entries line: 3\n", false, 1},
      {block("0: SEQ8=0,0,0,0,0,0,0,-1"), "Syntax: tags must be <65535 line: 3\n", false, 1},
      // Tags are 16-bit: past 254 they link as any other.
      {block("0: SEQ8=300,300,300,300,300,300,300,$FFFE", "300: FRAMES=0", "0: CELL=0"),
       "Writing OUT.wax: cell of A       \rCreating references...\nNo SEQ with tag 65534\n", false, 1},
      {block("0: SEQ32=7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7", "7: FRAMES=1000,1000",
             "1000: CELL=65534", "65534: BMP=A"),
       "", true, 0},
      {block(seq8 + " FR=X"), "Syntax: Invalid number in fr= line: 3\n", true, 1},
      {block(seq8 + " WW=X WH=Y"), "Syntax: Invalid number in ww= line: 3\nSyntax: Invalid number in wh= line: 3\n",
       true, 1},
      {block(seq8 + " CELL=1"), "Syntax: Invalid field: CELL line: 3\n", false, 1},
      {block(seq8 + " SEQ8"), "Syntax: Invalid statement: SEQ8 line: 3\n", false, 1},
      {block("0: FR=1"), "Syntax: No SEQ#= encountered line: 3\n", false, 1},
      {block(seq8, "0: FRAMES=0 "), "", true, 0},
      {block(seq8, "0: FRAMES=0 JUNK"), "", true, 0},
      {block(seq8, "0: FRAMES="), "Syntax: Bad characters in FRAMES= line: 5\n", false, 1},
      {block(seq8, "0: FRAME=0"), "Syntax: Invalid statement: FRAME=0 line: 5\n", false, 1},
      {block(seq8, "0:"), "Syntax: Invalid statement:  line: 5\n", false, 1},
      {block(seq8, "A: FRAMES=0"), "Syntax: Invalid tag: A line: 5\n", false, 1},
      {block(seq8, "65535: FRAMES=0"), "Syntax: Tag must be in range 0..65534 line: 5\n", false, 1},
      {block(seq8, "-1: FRAMES=0"), "Syntax: Tag must be in range 0..65534 line: 5\n", false, 1},
      {block(seq8, "0: FRAMES=0", "0: X=A CELL=0"), "Syntax: Invalid number in XSHIFT= line: 7\n", true, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=0 Y=A FLIP=B"),
       "Syntax: Invalid number in YSHIFT= line: 7\nSyntax: Invalid number in FLIP= line: 7\n", true, 1},
      {block(seq8, "0: FRAMES=0", "0: X=1"), "Syntax: No CELL= encountered line: 7\n", false, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=Q"), "Syntax: Invalid number in CELL= line: 7\n", false, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=65536"), "", true, 0},  // CELL= keeps the low 16 bits
      {block(seq8, "0: FRAMES=0", "0: CELL=256"),
       "Writing OUT.wax: cell of A       \rCreating references...\nNo Cell with tag 256\n", false, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=0", "0: C=1"), "Syntax: No BMP=  or PCX= encountered line: 9\n", false, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=0", "0: BMP=A C=X"), "Syntax: Invalid number in C= line: 9\n", true, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=0", "0: BMP=A PAL=4"), "Warning: Invalid value in PAL= line: 9\n", true, 0},
      {block(seq8, "0: FRAMES=0", "0: CELL=0", "0: BMP=A PAL=Z"), "Syntax: Invalid number in PAL= line: 9\n", true, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=0", "0: BMP=NONE"), "Error opening file NONE.bmp line: 9\n", false, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=0", "0: BMP=P"), "Error: Not a BMP file: P.bmp\n line: 9\n", false, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=0", "0: BMP=C PCX=C"), "Writing OUT.wax: cell of C       \r", false, 0},
      {block("0: SEQ8=0,0,0,0,0,0,0,3"),
       "Writing OUT.wax: cell of A       \rCreating references...\nNo SEQ with tag 3\n", false, 1},
      {block(seq8, "0: FRAMES=0,9"), "Writing OUT.wax: cell of A       \rCreating references...\nNo FRAME with tag 9\n",
       false, 1},
      {block(seq8, "0: FRAMES=0", "0: CELL=5"),
       "Writing OUT.wax: cell of A       \rCreating references...\nNo Cell with tag 5\n", false, 1},
  };
  for (const Case& c : cases) {
    Tool run;
    int code = run(c.text);
    std::string want = c.console;
    if (c.done) want += kDone;
    if (c.exit_code && !c.done) want += "Deleting OUT.wax\n";
    if (c.text.find("PCX=C") != std::string::npos) want += "Creating references...\nDone.\n";
    EXPECT_EQ(run.console.text(), want) << c.text;
    EXPECT_EQ(code, c.exit_code) << c.text;
    EXPECT_EQ(run.fs.exists("OUT.wax"), c.done || c.exit_code == 0) << c.text;
  }
}

TEST(Sprpack, SectionErrors) {
  const std::string head = "WAX OUT\r\n";
  const std::string waxes = "WAXES 1\r\n0: SEQ8=0,0,0,0,0,0,0,0\r\n";
  const std::string seqs = "SEQS 1\r\n0: FRAMES=0\r\n";
  const std::string frames = "FRAMES 1\r\n0: CELL=0\r\n";
  const std::string cells = "CELLS 1\r\n0: BMP=A\r\n";
  struct Case {
    std::string text;
    std::string console;
    int exit_code;
  } cases[] = {
      {head + "WAXES 33\r\n", "Syntax: too many WAXES. limit - 32 line: 2\nDeleting OUT.wax\n", 1},
      {head + "WAXES 300\r\n", "Syntax: too many WAXES. limit - 32 line: 2\nDeleting OUT.wax\n", 1},
      {head + "SEQS 65536\r\n", "Syntax: too many SEQS. limit - 65535 line: 2\nDeleting OUT.wax\n", 1},
      {head + "FRAMES $FFFFFFFF\r\n", "Syntax: too many FRAMES. limit - 65535 line: 2\nDeleting OUT.wax\n", 1},
      {head + "WAXES 0\r\nSEQS 0\r\nFRAMES 0\r\nCELLS 70000\r\n",
       "Syntax: too many CELLS. limit - 65535 line: 5\nDeleting OUT.wax\n", 1},
      {head + "FRAMES -1\r\n", "Syntax: Wrong number of FRAMES:  line: 2\nDeleting OUT.wax\n", 1},
      {head + "CELLS X\r\n", "Syntax: Cells section must be last section in WAX line: 2\nDeleting OUT.wax\n", 1},
      {head + seqs + waxes + frames + "CELLS X\r\n", "Syntax: Wrong number of CELLS: X line: 8\nDeleting OUT.wax\n", 1},
      {head + waxes + seqs + "SEQS 0\r\n", "Syntax: Duplicate SEQS section line: 6\nDeleting OUT.wax\n", 1},
      {head + waxes + "# note\r\n", "Syntax: Unrecognized keyword line: 4\nDeleting OUT.wax\n", 1},
      {head + waxes + seqs + frames, "Syntax: Unrecognized keyword line: 8\nDeleting OUT.wax\n", 1},
      // a sprite in other colours than asked for is not put in place
      {head + "PAL\r\nPAL NONE -X\r\n" + frames + seqs + waxes + cells,
       "Error opening file NONE.pal line: 3\nDeleting OUT.wax\n", 1},
      {head + "WAXES 0\r\nSEQS 0\r\nFRAMES 0\r\nCELLS 0\r\n", "Creating references...\nDone.\n", 0},
      // A count is refused whole, not cut to its low 16 bits.
      {head + "WAXES 65536\r\nSEQS 0\r\nFRAMES 0\r\nCELLS 0\r\n",
       "Syntax: too many WAXES. limit - 32 line: 2\nDeleting OUT.wax\n", 1},
  };
  for (const Case& c : cases) {
    Tool run;
    EXPECT_EQ(run(c.text), c.exit_code) << c.text;
    EXPECT_EQ(run.console.text(), c.console) << c.text;
  }
}

TEST(Sprpack, OutputThatCannotBeCreatedTouchesNothing) {
  Tool run;
  run.fs.put("OUT.wax", std::string("old"));
  run.fs.refuse_create("OUT.wax");
  EXPECT_EQ(run(block() + block()), 1);
  EXPECT_EQ(run.console.text(), "Error creating file OUT.wax line: 1\nError creating file OUT.wax line: 11\n");
  EXPECT_EQ(run.file("OUT.wax"), Bytes({'o', 'l', 'd'}));

  Tool empty;
  EXPECT_EQ(empty("WAX\r\nWAXES 0\r\n\r\n" + block()), 1);
  EXPECT_EQ(empty.console.text(), std::string("Error: Empty filename  line: 1\n") + kDone);
}

TEST(Sprpack, FileLayout) {
  Tool run;
  ASSERT_EQ(run("SET OUTDIR GAME\r\nWAX OUT\r\n"
                "FRAMES 4\r\n10: CELL=1\r\n20: CELL=1 X=-3 Y=$10 FLIP=257\r\n30: CELL=2\r\n40: CELL=1\r\n"
                "WAXES 2\r\n0: SEQ8=1,2,3,1,2,3,1,2 FR=300 WW=-5\r\n"
                "9: SEQ32=3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,2 WH=70000\r\n"
                "SEQS 3\r\n1: FRAMES=10,10,20\r\n2: FRAMES=30\r\n3: FRAMES=40,30,20,10\r\n"
                "CELLS 2\r\n2: BMP=A C=0\r\n1: PCX=C.PCX\r\n"),
            0)
      << run.console.text();
  const Bytes& f = run.file("GAME\\OUT.wax");
  const WaxLayout layout{2, 3, 4};
  ASSERT_EQ(layout.cell_area(), 1032u);
  ASSERT_GT(f.size(), 1032u + 24u);
  EXPECT_EQ(u32(f, 0), 0x11000u);
  EXPECT_EQ(u32(f, 4), 3u);
  EXPECT_EQ(u32(f, 8), 4u);
  EXPECT_EQ(u32(f, 12), 2u);
  EXPECT_EQ(u32(f, 32), 160u);
  EXPECT_EQ(u32(f, 36), 316u);
  EXPECT_EQ(u32(f, 40), 0u);

  // WAX 0: ww, wh, fr, and the eight-direction slots.
  const WaxRecord w0 = WaxRecord::parse(&f[160]);
  EXPECT_EQ(w0.ww, -5);
  EXPECT_EQ(w0.wh, 65536);
  EXPECT_EQ(w0.fr, 44);
  EXPECT_EQ(w0.seq_offsets[30], layout.seq_offset(0));
  EXPECT_EQ(w0.seq_offsets[1], layout.seq_offset(0));
  EXPECT_EQ(w0.seq_offsets[2], layout.seq_offset(1));
  EXPECT_EQ(w0.seq_offsets[29], layout.seq_offset(1));
  const WaxRecord w1 = WaxRecord::parse(&f[316]);
  EXPECT_EQ(w1.wh, 70000);
  EXPECT_EQ(w1.seq_offsets[0], layout.seq_offset(2));
  EXPECT_EQ(w1.seq_offsets[31], layout.seq_offset(1));

  // Sequences share frames by offset; empty slots are 0.
  const SeqRecord s0 = SeqRecord::parse(&f[layout.seq_offset(0)]);
  EXPECT_EQ(s0.frame_offsets[0], layout.frame_offset(0));
  EXPECT_EQ(s0.frame_offsets[1], layout.frame_offset(0));
  EXPECT_EQ(s0.frame_offsets[2], layout.frame_offset(1));
  EXPECT_EQ(s0.frame_offsets[3], 0u);

  // Cells: row 0 (tag 2) is plain 16 x 16 at the cell area; row 1 (tag 1)
  // coded 10 x 3 right after it.
  const uint32_t cell0 = 1032, cell1 = 1032 + 24 + 256;
  EXPECT_EQ(u32(f, cell0 + 8), 0u);
  EXPECT_EQ(u32(f, cell0 + 12), 256u);
  EXPECT_EQ(u32(f, cell1), 10u);
  EXPECT_EQ(u32(f, cell1 + 8), 1u);
  EXPECT_EQ(u32(f, cell1 + 24), 64u);  // the first column after a 40-byte table
  EXPECT_EQ(f.size(), cell1 + u32(f, cell1 + 12));

  // Frames: defaults from the cell (10 wide, 3 high), shared cell offsets.
  const FrameRecord fr0 = FrameRecord::parse(&f[layout.frame_offset(0)]);
  EXPECT_EQ(fr0.x_shift, -5);
  EXPECT_EQ(fr0.y_shift, -3);
  EXPECT_EQ(fr0.cell_offset, cell1);
  const FrameRecord fr1 = FrameRecord::parse(&f[layout.frame_offset(1)]);
  EXPECT_EQ(fr1.x_shift, -3);
  EXPECT_EQ(fr1.y_shift, 16);
  EXPECT_EQ(fr1.flip, 1u);
  EXPECT_EQ(FrameRecord::parse(&f[layout.frame_offset(2)]).cell_offset, cell0);
  EXPECT_EQ(FrameRecord::parse(&f[layout.frame_offset(3)]).cell_offset, cell1);
}

TEST(Sprpack, PaletteConversion) {
  // A picture of one colour, white, converted under each PAL= mode to the
  // default palette or to a loaded one (all entries red, so that the first
  // candidate wins).
  Picture white = testing::sample_picture(4, 4, 9);
  for (Rgb& c : white.palette) c = Rgb{252, 252, 252};
  Bytes red_pal(768, 0);
  for (size_t i = 0; i < 768; i += 3) red_pal[i] = 63;
  struct Case {
    std::string pal_line;
    std::string field;
    uint8_t pixel;
    bool converted;
  } cases[] = {
      {"", "PAL=1", 255, true},
      {"", "PAL=3", 1, true},
      {"", "PAL=0", 255, true},
      {"PAL RED\r\n", "PAL=0", 32, true},
      {"PAL RED\r\n", "PAL=2", 1, true},
      {"PAL RED\r\n", "PAL=1", 0, true},
      {"PAL RED\r\n", "PAL=1 PAL=7", 0, false},
      // sprdump names the ".plt" file it was given: its colours, 8-bit.
      {"PAL GREY.PLT\r\n", "PAL=0", 252, true},
      {"PAL grey.plt\r\n", "PAL=2", 252, true},
  };
  for (const Case& c : cases) {
    Tool run;
    run.fs.put("W.BMP", testing::make_bmp(white));
    run.fs.put("RED.PAL", red_pal);
    Bytes grey_plt = {0, 255};
    for (int i = 0; i < 768; ++i) grey_plt.push_back(uint8_t(i / 3 / 4 * 4));
    grey_plt.push_back(0);
    run.fs.put("GREY.PLT", grey_plt);
    ASSERT_EQ(run("WAX OUT\r\n" + c.pal_line + "WAXES 0\r\nSEQS 0\r\nFRAMES 0\r\nCELLS 1\r\n0: BMP=W C=0 " + c.field +
                  "\r\n"),
              0)
        << run.console.text();
    EXPECT_EQ(run.console.text().find("Converting palette...\n") != std::string::npos, c.converted) << c.field;
    const Bytes& f = run.file("OUT.wax");
    ASSERT_EQ(f.size(), 160u + 24 + 16) << c.field;
    if (c.converted) EXPECT_EQ(f[184], c.pixel) << c.pal_line << c.field;
    else EXPECT_EQ(f[184], white.pixels[0]);
  }
}

TEST(Sprpack, EveryWriteFaultIsReportedAndTheOutputDeleted) {
  const std::string text =
      "WAX OUT\r\nWAXES 1\r\n0: SEQ8=0,0,0,0,0,0,0,1\r\nSEQS 2\r\n0: FRAMES=0\r\n1: FRAMES=1,0\r\n"
      "FRAMES 2\r\n0: CELL=0\r\n1: CELL=1\r\nCELLS 2\r\n0: BMP=A\r\n1: BMP=B C=0\r\n";
  const int faults = testing::every_write_fails([&](int k) {
    Tool run;
    run.io_buffer = 16;
    run.fs.fail_write_at(k);
    int code = run(text);
    if (run.fs.writes() < k) {
      EXPECT_EQ(code, 0);
      return false;
    }
    EXPECT_EQ(code, 1) << k;
    const std::string& out = run.console.text();
    const std::string tail = out.substr(out.find("Error: "));
    EXPECT_TRUE(tail == "Error: Write fault file: OUT.wax\n line: 11\nDeleting OUT.wax\n" ||
                tail == "Error: Write fault file: OUT.wax\n line: 12\nDeleting OUT.wax\n")
        << k << out;
    EXPECT_FALSE(run.fs.exists("OUT.wax")) << k;
    return true;
  });
  EXPECT_GT(faults, 8);
}

}  // namespace
}  // namespace kit
