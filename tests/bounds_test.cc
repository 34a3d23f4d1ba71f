// Small damaged files that claim the largest sizes and counts their formats
// can hold: every program must refuse them or get through them quickly,
// without making room for what the file cannot really hold, and each says
// why in the words expected of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <spng.h>
#include <zlib.h>

#include "common/bytes.h"
#include "support/picture_files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace kit {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

#if defined(__SANITIZE_ADDRESS__)
// GCC marks an address-sanitized build with __SANITIZE_ADDRESS__, and Clang reports it through
// __has_feature. Under either, the memory-limited runs are skipped; any other compiler counts as
// unsanitized.
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Runs a program in `dir` with at most 256 MB of memory and 10 s of
// processor time.
testing::ProcessResult run_limited(const fs::path& dir, const std::string& program,
                                   const std::vector<std::string>& args) {
  // argv[0] is the full path of the built program under KIT_BIN_DIR, and the case's arguments
  // follow it.
  std::vector<std::string> argv{(fs::path(KIT_BIN_DIR) / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // 256 << 20 is 268435456 bytes, the 256 MB limit; 10 is the processor-time limit in seconds.
  return testing::run_limited(argv, dir, uint64_t(256) << 20, 10);
}

// The width and height are written twice, at offsets 4 and 6 and again at 8 and 10, and the
// compression at 14. The multiple-member case later overwrites offset 10 with a member count.
Bytes bm_header(uint16_t width, uint16_t height, uint16_t compression) {
  Bytes b(32, 0);
  b[0] = 'B', b[1] = 'M', b[2] = ' ', b[3] = 0x1E;
  put16(&b[4], width);
  put16(&b[6], height);
  put16(&b[8], width);
  put16(&b[10], height);
  b[12] = 0x36;
  put16(&b[14], compression);
  put32(&b[16], 0xFFFFFFF0u);
  return b;
}

// A one-pixel PNG whose header claims another size (its checksum right).
Bytes png_claiming(uint32_t width, uint32_t height, uint8_t colour_type) {
  // An indexed PNG needs one index byte and a one-colour palette for its pixel; a true-colour one
  // needs three colour bytes and no palette.
  const bool indexed = colour_type == SPNG_COLOR_TYPE_INDEXED;
  Bytes png = testing::make_png(1, 1, colour_type, 8, Bytes(indexed ? 1 : 3, 0),
                                indexed ? std::vector<Rgb>{Rgb{}} : std::vector<Rgb>{});
  // PNG stores numbers big-endian, most significant byte first.
  auto put_be = [&png](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
  };
  put_be(16, width);
  put_be(20, height);
  // The IHDR type starts at 12, with the width at 16 and the height at 20. Its CRC covers the type
  // and the 13 data bytes, 17 bytes from 12, and sits at 29. Recomputing it lets the decoder reach
  // the claimed size rather than stop at a bad checksum.
  put_be(29, uint32_t(crc32(0, png.data() + 12, 17)));
  return png;
}

// A run-length coded BMP claiming a size, with a few runs and no end code.
Bytes rle_bmp_claiming(int32_t width, int32_t height, uint16_t bits) {
  // 54 bytes of file and information headers, then 64 bytes that the colours-used field at 46
  // declares as 16 four-byte palette entries.
  Bytes b(54 + 64, 0);
  b[0] = 'B', b[1] = 'M';
  // The pixel data starts right after those 118 bytes.
  put32(&b[10], uint32_t(b.size()));
  put32(&b[14], 40);
  put32(&b[18], uint32_t(width));
  put32(&b[22], uint32_t(height));
  put16(&b[26], 1);
  put16(&b[28], bits);
  // BMP compression 1 is 8-bit run-length coding, 2 the 4-bit kind.
  put32(&b[30], bits == 8 ? 1 : 2);
  put32(&b[46], 16);
  // Each entry is a run of 200 pixels of colour i followed by the 0, 0 end-of-line code. No
  // end-of-bitmap code follows, so the data runs out long before the claimed lines.
  for (int i = 0; i < 50; ++i) b.insert(b.end(), {200, uint8_t(i), 0, 0});
  // The file size is set last, after the runs have been appended.
  put32(&b[2], uint32_t(b.size()));
  return b;
}

Bytes padded(Bytes b, size_t size) {
  // Grows the data to size with the byte 0x81 but never shrinks it.
  b.resize(std::max(b.size(), size), 0x81);
  return b;
}

struct Case {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  const char* file;
  Bytes data;
  std::string output;               // all the program says; it then exits 1
  bool needs_memory_limit = false;  // the allocation fails only under the limit
};

// The picture memory test's refusal of a picture of width x height.
std::string low_memory(uint64_t width, uint64_t height, const std::string& file) {
  // The product is taken in 64 bits, so 65535 x 65535 gives 4294836225 bytes and 4194176 Kb
  // without overflow; the division drops any remainder.
  return "Error: Low memory: " + std::to_string(width * height / 1024) + " Kb needed file: " + file + "\n";
}

std::vector<Case> cases() {
  // The BMP and PCX makers write this 2 x 2 picture's pixels, while the options make their headers
  // claim the huge size.
  Picture tiny = testing::sample_picture(2, 2);
  testing::BmpOptions huge_bmp;
  huge_bmp.width_field = 65535;
  huge_bmp.height_field = 65535;
  testing::BmpOptions huge_top_down = huge_bmp;
  // A negative BMP height marks rows stored top to bottom; the expected refusal still names 65535
  // x 65535.
  huge_top_down.height_field = -65535;
  testing::PcxOptions huge_pcx;
  // PCX bounds are inclusive, so xmax and ymax of 65534 describe the 65535 columns and lines that
  // the expected message names.
  huge_pcx.xmax = 65534;
  huge_pcx.ymax = 65534;
  huge_pcx.bytes_per_line = 65535;

  Bytes multiple = bm_header(1, 0xFFFE, 0);
  put16(&multiple[10], 65535);  // members
  Bytes fme(56, 0);
  put32(&fme[12], 32);
  put32(&fme[32], 65535);
  put32(&fme[36], 65535);
  put32(&fme[40], 1);
  put32(&fme[44], 0xFFFFFFF0u);
  Bytes delt = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3};
  Bytes big_delt = {0, 0, 0, 0, 0xFE, 0xFF, 0xFE, 0xFF, 2, 0, 0, 0, 0, 0, 5, 0, 0};
  Bytes large_delt = {0, 0, 0, 0, 0x1F, 0x4E, 0x1F, 0x4E, 2, 0, 0, 0, 0, 0, 5, 0, 0};  // 20000 x 20000
  Bytes anim = {0xFF, 0x7F, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
  Bytes lfd(16, 0);
  std::copy_n("RMAPresource", 12, lfd.begin());
  put32(&lfd[12], 0x7FFFFFF0u);
  Bytes film = {4, 0, 0xFF, 0x7F, 0xFF, 0x7F};
  Bytes wax(460, 0);
  put32(&wax[0], 0x00100100);
  put32(&wax[4], 0x7FFFFFFF);
  put32(&wax[8], 0x7FFFFFFF);
  put32(&wax[12], 0x7FFFFFFF);
  for (int i = 0; i < 32; ++i) put32(&wax[32 + 4 * i], 32);  // every record points at the header

  testing::BmpOptions huge_true_colour = huge_bmp;
  huge_true_colour.bit_count = 24;

  // texpack and texdump name the file in upper case; palgrab and the deleting notices use it as
  // given on the command line.
  const std::string read_fault = "Error: Read fault file: ";
  // Each output string is everything the program writes. The 24-bit BMP's refusal is computed for
  // a width of 65535 * 4, giving 16776704 Kb.
  return {
      {"PNG claiming 65535 x 65535",
       "texpack",
       {"big.png"},
       "big.png",
       png_claiming(65535, 65535, SPNG_COLOR_TYPE_INDEXED),
       low_memory(65535, 65535, "BIG.PNG")},
      {"PNG claiming 30000 x 30000",
       "texpack",
       {"big.png"},
       "big.png",
       png_claiming(30000, 30000, SPNG_COLOR_TYPE_INDEXED),
       read_fault + "BIG.PNG\n"},
      {"RGB PNG claiming 16000 x 16000",
       "texpack",
       {"big.png", "big.bm", "game.pal"},
       "big.png",
       png_claiming(16000, 16000, SPNG_COLOR_TYPE_TRUECOLOR),
       read_fault + "BIG.PNG\n"},
      {"RGB PNG claiming 65535 x 65535",
       "palgrab",
       {"big.png"},
       "big.png",
       png_claiming(65535, 65535, SPNG_COLOR_TYPE_TRUECOLOR),
       "Error: Picture has no palette; give a palette file to convert it to file: big.png\n"},
      {"RLE8 BMP claiming 65535 x 65535",
       "texpack",
       {"big.bmp"},
       "big.bmp",
       rle_bmp_claiming(65535, 65535, 8),
       low_memory(65535, 65535, "BIG.BMP")},
      {"RLE4 BMP claiming 20000 x 20000",
       "texpack",
       {"big.bmp"},
       "big.bmp",
       rle_bmp_claiming(20000, 20000, 4),
       low_memory(20000, 20000, "BIG.BMP"),
       true},
      {"24-bit BMP claiming 65535 x 65535",
       "texpack",
       {"big.bmp", "big.bm", "game.pal"},
       "big.bmp",
       testing::make_bmp(tiny, huge_true_colour),
       low_memory(65535 * 4, 65535, "BIG.BMP")},
      {"BMP claiming 65535 x 65535",
       "texpack",
       {"/2", "big.bmp"},
       "big.bmp",
       testing::make_bmp(tiny, huge_bmp),
       low_memory(65535, 65535, "BIG.BMP")},
      {"top-down BMP claiming 65535 x 65535",
       "texpack",
       {"big.bmp"},
       "big.bmp",
       testing::make_bmp(tiny, huge_top_down),
       low_memory(65535, 65535, "BIG.BMP")},
      {"PCX claiming 65535 x 65535",
       "texpack",
       {"big.pcx"},
       "big.pcx",
       testing::make_pcx(tiny, huge_pcx),
       low_memory(65535, 65535, "BIG.PCX")},
      {"BM claiming 65535 x 65535",
       "texdump",
       {"big.bm"},
       "big.bm",
       padded(bm_header(65535, 65535, 0), 1000),
       low_memory(65535, 65535, "BIG.BM")},
      {"coded BM claiming 65535 x 65535",
       "texdump",
       {"big.bm"},
       "big.bm",
       padded(bm_header(65535, 65535, 2), 1000),
       low_memory(65535, 65535, "BIG.BM")},
      // Codes enough for the pixels (one byte stands for up to 127), but no
      // room for them in this process.
      {"coded BM of 16384 x 16384 in 2 MB",
       "texdump",
       {"big.bm"},
       "big.bm",
       padded(bm_header(16384, 16384, 2), 16384u * 16384u / 127u + 1000u),
       low_memory(16384, 16384, "BIG.BM"),
       true},
      {"multiple BM claiming 65535 members",
       "texdump",
       {"/m", "big.bm"},
       "big.bm",
       padded(multiple, 1000),
       read_fault + "BIG.BM\n"},
      {"FME claiming 65535 x 65535",
       "texdump",
       {"big.fme"},
       "big.fme",
       padded(fme, 1000),
       low_memory(65535, 65535, "BIG.FME")},
      {"DELT claiming 65536 x 65536",
       "texdump",
       {"big.dlt"},
       "big.dlt",
       delt,
       "Error: Invalid picture - out of bounds file: BIG.DLT\n"},
      {"DELT claiming 65535 x 65535", "texdump", {"big.dlt"}, "big.dlt", big_delt, low_memory(65535, 65535, "BIG.DLT")},
      // Within the picture budget, but not within this process's address
      // space: the allocation fails and the memory test says so.
      {"DELT claiming 20000 x 20000",
       "texdump",
       {"big.dlt"},
       "big.dlt",
       large_delt,
       low_memory(20000, 20000, "BIG.DLT"),
       true},
      {"ANIM claiming 32767 frames",
       "texdump",
       {"/m", "big.anm"},
       "big.anm",
       anim,
       read_fault + "BIG.ANM\nDeleting big.txt\n"},
      {"LFD claiming 134 million members",
       "texdump",
       {"/m/l", "big.lfd", "parts"},
       "big.lfd",
       lfd,
       read_fault + "BIG.LFD\nDeleting big.txt\n"},
      {"FILM claiming 32767 blocks",
       "texdump",
       {"big.flm"},
       "big.flm",
       film,
       "Processing BIG.FLM\nError: Unexpected EOF file: BIG.FLM\nDeleting big.txt\n"},
      {"WAX whose records point at its header",
       "sprdump",
       {"/m", "big.wax"},
       "big.wax",
       wax,
       "Error: Cannot decode cell 0 file: BIG.WAX\n"
       "Error: Makefile big.txt not written: the sprite was not taken apart whole\n"},
  };
}

TEST(Bounds, SmallFilesClaimingHugeSizesEndQuicklyInLittleMemory) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
  for (const Case& c : cases()) {
    if (c.needs_memory_limit && testing::under_wine()) {
      // Wine takes a job's memory limit but does not enforce it.
      std::cout << "not run under Wine: " << c.name << "\n";
      continue;
    }
    // Each case runs in a fresh temporary directory holding only its one file.
    testing::TempDir dir;
    dir.write(c.file, c.data);
    const testing::ProcessResult run = run_limited(dir.path(), c.program, c.args);
    // Every case must exit with 1 and write exactly the expected text, nothing more.
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.output, c.output) << c.name;
  }
}

}  // namespace
}  // namespace kit
