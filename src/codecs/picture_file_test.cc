/*
 * Tests the choice of codec and the save paths through PictureRun, which holds a run context, an
 * in-memory file system with injectable faults, and the captured console. Reading cases cover the
 * signature against the name and the /X flag, refilling a Picture that held another picture, the
 * refusal messages and the palette-only reader. Writing cases cover the kind and progress line,
 * round trips over many sizes, one message for each failing write, short pixel blocks, and faults
 * that belong to another file.
 */
#include "codecs/picture_file.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/picture_files.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using testing::BmpOptions;
using testing::Bytes;
using testing::make_bmp;
using testing::make_pcx;
using testing::make_png;
using testing::PcxOptions;
using testing::PictureRun;
using testing::sample_picture;

// ---------------------------------------------------------------- choice of reader

// A PNG, BMP or PCX is read as what its signature says, whatever its name and
// whatever /X says.
TEST(LoadPicture, TheSignatureDecidesNotTheName) {
  const Picture pic = sample_picture(5, 3);
  PictureRun maker;
  Bytes png;
  ASSERT_TRUE(maker.save(pic, PictureKind::png, png));
  const Bytes kinds[] = {png, make_bmp(pic), make_pcx(pic)};
  for (const Bytes& data : kinds) {
    // The names mix cases or have no extension; in "P.PCX\\Q" the ".PCX" sits in a directory part,
    // not at the end.
    for (const char* name : {"PIC.PNG", "PIC.BMP", "p.pcx", "ART\\P.Pcx", "PIC", "P.PCX\\Q"}) {
      for (bool force_pcx : {false, true}) {
        PictureRun f;
        Picture got;
        EXPECT_TRUE(f.load(name, data, got, force_pcx)) << name << ": " << f.console.text();
        EXPECT_EQ(f.console.text(), "") << name;
        // The first data byte names the kind in a failure message.
        EXPECT_TRUE(got.pixels == pic.pixels) << name << " " << int(data[0]);
        EXPECT_TRUE(got.palette == pic.palette) << name << " " << int(data[0]);
      }
    }
  }
}

// A picture is filled once, by its reader: read into a store that held
// another picture, every kind comes out as read into a fresh one.
TEST(LoadPicture, NothingOfTheStoreBeforeShowsThrough) {
  const Picture pic = sample_picture(5, 3);
  BmpOptions top_down;
  top_down.top_down = true;
  BmpOptions rle;
  rle.compression = 1;  // RLE8: a run, then the end of the picture
  // 14 file-header bytes, 40 info-header bytes and 256 four-byte palette entries put the pixels at
  // byte 1078.
  rle.pixel_offset_field = 14 + 40 + 256 * 4;
  BmpOptions four_bits;
  four_bits.bit_count = 4;
  four_bits.colours = 16;
  PictureRun maker;
  Bytes png;
  ASSERT_TRUE(maker.save(pic, PictureKind::png, png));
  // An indexed PNG (colour type 3) at 2 bits per pixel with four palette entries, then a two-pixel
  // RGBA one (colour type 6) that needs TrueColour::keep.
  const Bytes png_2bit =
      make_png(5, 3, 3, 2, {0x1B, 0x00, 0xE4, 0x00, 0x55, 0x40}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
  const Bytes png_rgba = make_png(2, 1, 6, 8, {0, 1, 2, 3, 200, 100, 50, 255});
  Bytes rle_bmp = make_bmp(sample_picture(5, 3), rle);
  // All bytes after the palette are dropped and replaced by the RLE8 pairs 3 9, three pixels of 9,
  // and 0 1, the end-of-picture code.
  rle_bmp.resize(14 + 40 + 256 * 4);
  for (uint8_t b : {3, 9, 0, 1}) rle_bmp.push_back(b);
  rle_bmp[2] = uint8_t(rle_bmp.size()), rle_bmp[3] = uint8_t(rle_bmp.size() >> 8);  // the file's size
  rle_bmp[34] = 4, rle_bmp[35] = 0;                                                 // the rows' size
  struct Case {
    const char* what;
    Bytes data;
    TrueColour true_colour;
  } cases[] = {
      {"BMP", make_bmp(pic), TrueColour::refuse},
      {"BMP top down", make_bmp(pic, top_down), TrueColour::refuse},
      {"BMP of 4 bits", make_bmp(pic, four_bits), TrueColour::refuse},
      {"RLE8 BMP", rle_bmp, TrueColour::refuse},
      {"PCX", make_pcx(pic), TrueColour::refuse},
      {"PNG", png, TrueColour::refuse},
      {"PNG of 2 bits", png_2bit, TrueColour::refuse},
      {"true-colour PNG", png_rgba, TrueColour::keep},
  };
  for (const Case& c : cases) {
    PictureRun fresh_run;
    Picture fresh;
    ASSERT_TRUE(fresh_run.load("PIC", c.data, fresh, false, c.true_colour)) << c.what << fresh_run.console.text();
    Picture reused;
    // The store starts at 64 x 64 with both its true-colour and indexed buffers filled with marker
    // bytes, so any byte the reader left in place would differ from the fresh load.
    reused.resize_true_colour(64, 64);
    std::fill(reused.rgba.begin(), reused.rgba.end(), uint8_t(0xCD));
    reused.resize(64, 64);
    std::fill(reused.pixels.begin(), reused.pixels.end(), uint8_t(0xAB));
    PictureRun run;
    ASSERT_TRUE(run.load("PIC", c.data, reused, false, c.true_colour)) << c.what << run.console.text();
    EXPECT_EQ(reused.width, fresh.width) << c.what;
    EXPECT_EQ(reused.height, fresh.height) << c.what;
    EXPECT_TRUE(reused.pixels == fresh.pixels) << c.what;
    EXPECT_TRUE(reused.rgba == fresh.rgba) << c.what;
  }
}

// A file that begins like none of them is refused by the reader its name (or
// /X) chooses, as always; a PCX of another version is known by its signature.
TEST(LoadPicture, WithoutAKnownSignatureTheNameChoosesTheRefusal) {
  // Begins with the GIF signature, matching none of PNG, BMP or PCX.
  const Bytes junk = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PcxOptions version3;
  version3.version = 3;
  const Bytes old_pcx = make_pcx(sample_picture(4, 2), version3);
  struct Case {
    const char* name;
    const Bytes& data;
    bool force_pcx;
    const char* message;
  } cases[] = {
      {"PIC.PNG", junk, false, "Error: Not a BMP file: PIC.PNG\n"},
      {"PIC.BMP", junk, false, "Error: Not a BMP file: PIC.BMP\n"},
      {"PIC", junk, false, "Error: Not a BMP file: PIC\n"},
      {"PIC.PCX", junk, false, "Error: Only PCX version 5 is supported file: PIC.PCX\n"},
      {"PIC.BMP", junk, true, "Error: Only PCX version 5 is supported file: PIC.BMP\n"},
      {"PIC.BMP", old_pcx, false, "Error: Only PCX version 5 is supported file: PIC.BMP\n"},
  };
  // With force_pcx set, even a ".BMP" name reaches the PCX reader and its version message.
  for (const Case& c : cases) {
    PictureRun f;
    Picture p;
    EXPECT_FALSE(f.load(c.name, c.data, p, c.force_pcx)) << c.name;
    EXPECT_EQ(f.console.text(), c.message) << c.name;
  }
}

// The palette extractor's reading: a PNG by its signature, anything else as
// a BMP.
TEST(ReadPicturePalette, PngBySignatureElseBmp) {
  const Picture pic = sample_picture(5, 3);
  PictureRun maker;
  Bytes png;
  ASSERT_TRUE(maker.save(pic, PictureKind::png, png));
  // A true-colour PNG, refused with the 256-colour message.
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
      {"PIC.PNG", make_bmp(pic), ""},
      {"PIC.PCX", make_pcx(pic), "PIC.PCX is not a BMP file\n"},
      {"PIC.PNG", rgb_png, "PIC.PNG is not a 256 color BMP file\n"},
      {"PIC.BMP", make_bmp(pic, BmpOptions{.bit_count = 24}), "PIC.BMP is not a 256 color BMP file\n"},
      {"CUT.PNG", Bytes(png.begin(), png.end() - 1), "Error: Read fault file: CUT.PNG\n"},
  };
  // CUT.PNG lacks only its last byte and must end in a Read fault.
  for (const Case& c : cases) {
    PictureRun run;
    run.fs.put(c.name, c.data);
    File in(run.rt);
    ASSERT_TRUE(in.open_read(c.name));
    Palette got{};
    const bool ok = read_picture_palette(run.rt, in, got);
    // Success is expected exactly when no message is expected.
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
    // 'B' opens a BMP, 10 a PCX, and 0x89 the PNG signature.
    EXPECT_EQ(out.at(0), c.first_byte);
    EXPECT_EQ(run.console.text(), c.console);
  }
}

// Whatever the writers write, the readers read back as it was: empty
// pictures too, which the PCX header holds as a window ending at 65535.
TEST(SavePicture, TheReadersReadBackEveryPictureWritten) {
  // 63, 64 and 65 straddle the longest PCX run; 0 gives the empty window, and odd widths give
  // lines with no pad byte.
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
        // BACK.PIC names no kind, so the PCX flag must be passed to read a PCX back.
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
    SCOPED_TRACE("kind " + std::to_string(int(c.kind)) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height) + " buffer " + std::to_string(c.buffer_size));
    // The callback gets k, the write to fail. It returns true when that write failed and was
    // reported, and false once the save finished in fewer than k writes.
    testing::every_write_fails([&](int k) {
      SCOPED_TRACE("failing write " + std::to_string(k));
      PictureRun f;
      f.rt.buffer_size = c.buffer_size;
      f.fs.fail_write_at(k);
      File out(f.rt);
      if (!out.create("PIC.OUT")) {
        ADD_FAILURE() << "PIC.OUT not created";
        return false;
      }
      bool ok = save_picture(f.rt, out, p, c.kind, false);
      if (f.fs.writes() < k) {
        // The output completed before the k-th write: nothing failed.
        EXPECT_TRUE(ok);
        EXPECT_EQ(f.console.text(), "");
        return false;
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(f.console.text(), "Error: Write fault file: PIC.OUT\n");
      EXPECT_EQ(io_failed(out), 0) << "the fault was left pending";
      return true;
    });
  }
}

TEST(SavePicture, ShortPixelBlockIsWrittenAsColourZero) {
  for (PictureKind kind : {PictureKind::bmp, PictureKind::pcx}) {
    Picture p = sample_picture(4, 2);
    // Only 3 of the 8 pixels are given; the other 5 must come out as colour 0, byte for byte as in
    // the full block.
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
    // Nine bytes, so the read of 32 below comes up short and leaves a fault on OTHER.DAT.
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
    // The short read is still pending on OTHER.DAT, collected only here, after the load and save
    // passed it by.
    EXPECT_EQ(io_failed(other), 1) << "the short read was taken from its file";
  }
}

}  // namespace
}  // namespace kit
