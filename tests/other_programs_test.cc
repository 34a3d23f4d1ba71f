// Pictures as other programs save them read back as those programs see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "codecs/picture_file.h"
#include "common/file.h"
#include "support/little_endian.h"
#include "support/picture_files.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// Each picture is loaded as the kit reads it and compared with its ".expected" file: width and
// height as two 16-bit values read by testing::u16, 256 RGB triples, then pixel lines top first.
TEST(OtherPrograms, PicturesReadAsTheirMakersSeeThem) {
  fs::path dir = fs::path(KIT_SOURCE_DIR) / "tests" / "data" / "other-programs";
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    fs::path picture = entry.path();
    // Files of other extensions, the ".expected" ones among them, are skipped.
    if (picture.extension() != ".bmp" && picture.extension() != ".pcx") continue;
    StringConsole console;
    RealFileSystem files;
    RunContext rt(console, files);
    File in(rt);
    ASSERT_TRUE(in.open_read(picture.string()));
    Picture p;
    bool ok = load_picture(rt, in, p, false);
    ASSERT_TRUE(ok) << picture << ": " << console.text();
    std::vector<uint8_t> expected = testing::read_file(picture.string() + ".expected");
    // 4 bytes of size plus 768 of palette (256 colours × 3) come before any pixel.
    ASSERT_GE(expected.size(), 4u + 768u);
    const uint16_t w = testing::u16(expected, 0), h = testing::u16(expected, 2);
    ASSERT_EQ(p.width, w) << picture;
    ASSERT_EQ(p.height, h) << picture;
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(p.palette[i], (Rgb{expected[4 + 3 * i], expected[5 + 3 * i], expected[6 + 3 * i]}))
          << picture << " colour " << i;
    }
    const uint8_t* top_first = expected.data() + 4 + 768;
    for (size_t y = 0; y < h; ++y) {
      ASSERT_TRUE(std::equal(p.row(h - 1 - y), p.row(h - 1 - y) + w, top_first + y * w))
          << picture << " line " << y << " from the top";
    }
    ++checked;
  }
  // A folder left with fewer than seven pictures fails here instead of passing unchecked.
  EXPECT_GE(checked, 7);
}

}  // namespace
}  // namespace kit
