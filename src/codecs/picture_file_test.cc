#include "codecs/picture_file.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <string>
#include <vector>

#include "support/picture_files.h"

namespace kit {
namespace {

using testing::Bytes;
using testing::make_bmp;
using testing::make_pcx;
using testing::make_png;
using testing::PictureRun;
using testing::sample_picture;

// ---------------------------------------------------------------- choice of reader

TEST(LoadPicture, ExtensionOrSwitchChoosesTheReader) {
  struct Case {
    const char* name;
    bool force_pcx;
    bool pcx;
  } cases[] = {
      {"P.PCX", false, true},     {"p.pcx", false, true}, {"ART\\P.Pcx", false, true},
      {"P.BMP", false, false},    {"P", false, false},    {"P.PCXX", false, false},
      {"P.PCX\\Q", false, false}, {"P.BMP", true, true},  {"P", true, true},
  };
  const Picture pic = sample_picture(4, 3);
  for (const Case& c : cases) {
    PictureRun f;
    Picture got;
    EXPECT_TRUE(f.load(c.name, c.pcx ? make_pcx(pic) : make_bmp(pic), got, c.force_pcx))
        << c.name << ": " << f.console.text();
    EXPECT_TRUE(got.pixels == pic.pixels) << c.name;
  }
}

TEST(LoadPicture, TheSignatureDecidesForPngNotTheName) {
  const Picture pic = sample_picture(5, 3);
  PictureRun maker;
  Bytes png;
  ASSERT_TRUE(maker.save(pic, PictureKind::png, png));
  const Bytes bmp = make_bmp(pic);
  struct Case {
    const char* name;
    const Bytes& data;
    const char* message;
  } cases[] = {
      {"PIC.PNG", png, ""},
      {"PIC.BMP", png, ""},
      {"PIC.PCX", png, ""},
      {"PIC", png, ""},
      {"PIC.PNG", bmp, "Error: Not a PNG file: PIC.PNG\n"},
  };
  for (const Case& c : cases) {
    PictureRun f;
    Picture p;
    const bool ok = f.load(c.name, c.data, p);
    EXPECT_EQ(ok, *c.message == 0) << c.name;
    EXPECT_EQ(f.console.text(), c.message) << c.name;
    if (ok) {
      EXPECT_EQ(p.pixels, pic.pixels) << c.name;
      EXPECT_EQ(p.palette, pic.palette) << c.name;
    }
  }
}

// The palette extractor's reading: a PNG by its signature, anything else as
// a BMP.
TEST(ReadPicturePalette, PngBySignatureElseBmp) {
  const Picture pic = sample_picture(5, 3);
  PictureRun maker;
  Bytes png;
  ASSERT_TRUE(maker.save(pic, PictureKind::png, png));
  const Bytes rgb_png = make_png(2, 1, SPNG_COLOR_TYPE_TRUECOLOR, 8, Bytes{1, 2, 3, 4, 5, 6});
  struct Case {
    const char* name;
    Bytes data;
    const char* message;
  } cases[] = {
      {"PIC.PNG", png, ""},
      {"PIC.BMP", png, ""},
      {"PIC.BMP", make_bmp(pic), ""},
      {"PIC.X", make_bmp(pic), ""},
      {"PIC.PNG", make_bmp(pic), "Error: Not a PNG file: PIC.PNG\n"},
      {"PIC.PCX", make_pcx(pic), "PIC.PCX is not a BMP file\n"},
      {"PIC.PNG", rgb_png, "Error: Picture has no palette; give a palette file to convert it to file: PIC.PNG\n"},
  };
  for (const Case& c : cases) {
    PictureRun run;
    run.fs.put(c.name, c.data);
    File in(run.rt);
    ASSERT_TRUE(in.open_read(c.name));
    Palette got{};
    const bool ok = read_picture_palette(run.rt, in, got);
    EXPECT_EQ(ok, *c.message == 0) << c.name;
    EXPECT_EQ(run.console.text(), c.message) << c.name;
    if (ok) {
      EXPECT_TRUE(got == pic.palette) << c.name;
    }
  }
}

// ---------------------------------------------------------------- writing

TEST(SavePicture, KindAndProgressLine) {
  struct Case {
    PictureKind kind;
    bool saving_line;
    uint8_t first_byte;
    const char* console;
  } cases[] = {
      {PictureKind::bmp, false, 'B', ""},  {PictureKind::bmp, true, 'B', "Saving OUT.PIC        \r"},
      {PictureKind::pcx, false, 10, ""},   {PictureKind::pcx, true, 10, "Saving OUT.PIC        \r"},
      {PictureKind::png, false, 0x89, ""}, {PictureKind::png, true, 0x89, "Saving OUT.PIC        \r"},
  };
  for (const Case& c : cases) {
    PictureRun run;
    Bytes out;
    EXPECT_TRUE(run.save(sample_picture(4, 4), c.kind, out, c.saving_line));
    EXPECT_EQ(out.at(0), c.first_byte);
    EXPECT_EQ(run.console.text(), c.console);
  }
}

// Whatever the writers write, the readers read back as it was: empty
// pictures too, which the PCX header holds as a window ending at 65535.
TEST(SavePicture, TheReadersReadBackEveryPictureWritten) {
  const uint16_t widths[] = {0, 1, 2, 3, 4, 5, 63, 64, 65, 321};
  const uint16_t heights[] = {0, 1, 2, 3, 200};
  for (PictureKind kind : {PictureKind::bmp, PictureKind::pcx}) {
    for (uint16_t width : widths) {
      for (uint16_t height : heights) {
        SCOPED_TRACE(std::string(kind == PictureKind::pcx ? "PCX " : "BMP ") + std::to_string(width) + "x" +
                     std::to_string(height));
        const Picture p = sample_picture(width, height, width * 7u + height);
        PictureRun run;
        Bytes out;
        ASSERT_TRUE(run.save(p, kind, out)) << run.console.text();
        Picture back;
        ASSERT_TRUE(run.load("BACK.PIC", out, back, kind == PictureKind::pcx)) << run.console.text();
        EXPECT_EQ(run.console.text(), "");
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        EXPECT_TRUE(back.palette == p.palette);
        EXPECT_EQ(back.pixels, p.pixels);
      }
    }
  }
}

TEST(SavePicture, EveryWriteFaultIsReportedOnce) {
  // Small transfer buffers make most transfers reach the host; larger ones
  // make flushes reach it. Pictures of several batches of rows come last.
  struct Case {
    PictureKind kind;
    uint16_t width, height;
    size_t buffer_size;
  } cases[] = {
      {PictureKind::bmp, 5, 3, 16},      {PictureKind::bmp, 8, 8, 16},      {PictureKind::bmp, 0, 0, 16},
      {PictureKind::pcx, 5, 3, 16},      {PictureKind::pcx, 40, 9, 16},     {PictureKind::pcx, 0, 0, 16},
      {PictureKind::bmp, 5, 3, 100},     {PictureKind::pcx, 40, 9, 100},    {PictureKind::bmp, 1001, 600, 16},
      {PictureKind::pcx, 1001, 600, 16}, {PictureKind::bmp, 1024, 600, 16}, {PictureKind::pcx, 1001, 600, 40000},
  };
  for (const Case& c : cases) {
    const Picture p = sample_picture(c.width, c.height);
    int clean_writes = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE("kind " + std::to_string(int(c.kind)) + " " + std::to_string(c.width) + "x" +
                   std::to_string(c.height) + " buffer " + std::to_string(c.buffer_size) + " failing write " +
                   std::to_string(k));
      PictureRun f;
      f.rt.buffer_size = c.buffer_size;
      f.fs.fail_write_at(k);
      File out(f.rt);
      ASSERT_TRUE(out.create("PIC.OUT"));
      bool ok = save_picture(f.rt, out, p, c.kind, false);
      if (f.fs.writes() < k) {
        // The output completed before the k-th write: nothing failed.
        EXPECT_TRUE(ok);
        EXPECT_EQ(f.console.text(), "");
        clean_writes = k - 1;
        break;
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(f.console.text(), "Error: Write fault file: PIC.OUT\n");
      EXPECT_EQ(io_failed(out), 0) << "the fault was left pending";
    }
    EXPECT_GE(clean_writes, 1);
  }
}

TEST(SavePicture, ShortPixelBlockIsWrittenAsColourZero) {
  for (PictureKind kind : {PictureKind::bmp, PictureKind::pcx}) {
    Picture p = sample_picture(4, 2);
    p.pixels = {9, 9, 9};
    Picture full = p;
    full.pixels = {9, 9, 9, 0, 0, 0, 0, 0};
    PictureRun short_run, full_run;
    Bytes short_block, full_block;
    EXPECT_TRUE(short_run.save(p, kind, short_block));
    EXPECT_TRUE(full_run.save(full, kind, full_block));
    EXPECT_EQ(short_block, full_block);
  }
}

// A fault belongs to its file: another file of the run with a fault nobody
// collected yet fails neither a load nor a save, and keeps its fault.
TEST(PictureFile, AnotherFilesFaultIsNotThePictures) {
  const Picture pic = sample_picture(6, 5);
  for (PictureKind kind : {PictureKind::bmp, PictureKind::pcx, PictureKind::png}) {
    PictureRun run;
    Bytes file;
    ASSERT_TRUE(run.save(pic, kind, file));
    run.fs.put("OTHER.DAT", "too short");
    File other(run.rt);
    ASSERT_TRUE(other.open_read("OTHER.DAT"));
    uint8_t buffer[32];
    ASSERT_LT(read_block(other, buffer, sizeof buffer), sizeof buffer);

    Picture back;
    EXPECT_TRUE(run.load("BACK.PIC", file, back, kind == PictureKind::pcx)) << run.console.text();
    File out(run.rt);
    ASSERT_TRUE(out.create("AGAIN.PIC"));
    EXPECT_TRUE(save_picture(run.rt, out, back, kind, false));
    EXPECT_TRUE(out.close());
    EXPECT_EQ(run.console.text(), "");
    EXPECT_EQ(io_failed(other), 1) << "the short read was taken from its file";
  }
}

}  // namespace
}  // namespace kit
