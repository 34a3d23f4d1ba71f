// An 8-bit indexed picture and its palette, as every tool holds it in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/palette.h"

namespace kit {

class File;
struct RunContext;

// Makes room for n pixels. Large stores are backed by huge pages where the
// host offers them: a picture of many megabytes then costs a few dozen page
// faults instead of one for every 4 KB, and its columns are read across far
// fewer pages.
void reserve_pixels(std::vector<uint8_t>& pixels, size_t n);

// Rows of exactly `width` bytes, the bottom line of the image first: column x
// read from the bottom up is the bytes x, x + width, x + 2 * width, ...
//
// A true-colour picture (one read from a file without a palette) has no
// palette of its own: it is held as red, green, blue and alpha bytes for each
// pixel in `rgba`, rows in the same order, with `true_colour` set and `pixels`
// empty, until the palette step (convert_to_palette) puts it onto a target
// palette. The one pixel store moves between `pixels` and `rgba`, so a run
// that reads both kinds keeps a single block.
struct Picture {
  uint16_t width = 0;
  uint16_t height = 0;
  Palette palette{};
  std::vector<uint8_t> pixels;
  bool true_colour = false;
  std::vector<uint8_t> rgba;

  // Sets the size and makes room for the pixels. The storage is reused from
  // picture to picture, so it only grows.
  void resize(uint16_t w, uint16_t h) {
    width = w;
    height = h;
    true_colour = false;
    if (rgba.capacity() > pixels.capacity()) pixels.swap(rgba);
    rgba.clear();
    const size_t n = size_t(w) * h;
    if (n > pixels.capacity()) reserve_pixels(pixels, n);
    pixels.resize(n);
  }
  // The same for a true-colour picture: four bytes a pixel in `rgba`.
  void resize_true_colour(uint16_t w, uint16_t h) {
    width = w;
    height = h;
    true_colour = true;
    if (pixels.capacity() > rgba.capacity()) rgba.swap(pixels);
    pixels.clear();
    const size_t n = size_t(w) * h * 4;
    if (n > rgba.capacity()) reserve_pixels(rgba, n);
    rgba.resize(n);
  }
  uint8_t* row(size_t y) { return pixels.data() + y * width; }
  const uint8_t* row(size_t y) const { return pixels.data() + y * width; }
  uint8_t at(size_t x, size_t y) const { return pixels[y * width + x]; }
};

// Resizes the picture read from `f` once check_picture_memory has passed.
// The memory test counts against a budget; when the process cannot really
// have that much (an address-space limit, say), the allocation fails, the
// budget learns so, and the test's own "Low memory: N Kb needed" is
// reported. False then, with the picture left empty.
// `true_colour`: room for a true-colour picture.
[[nodiscard]] bool make_picture_room(RunContext& rt, Picture& picture, uint16_t width, uint16_t height, const File& f,
                                     bool true_colour = false);

}  // namespace kit
