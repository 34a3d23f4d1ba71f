// An 8-bit indexed picture and its palette, as every tool holds it in memory.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "image/palette.h"

namespace kit {

class File;
struct RunContext;

// How opaque a colour is, 0 (clear) to 255 (solid), as PNG and BMP files
// store it. Below half (< 128) a colour is see-through: it becomes colour 0,
// the see-through colour of the game's pictures. At or above half it is solid
// and keeps its colour; values in between (anti-aliased edges) are taken the
// same way and reported once per picture.
constexpr uint8_t kHalfAlpha = 128;
inline bool see_through_alpha(uint8_t alpha) { return alpha < kHalfAlpha; }
inline bool partly_transparent_alpha(uint8_t alpha) { return alpha != 0 && alpha != 255; }

// The allocator of pixel stores: a store that grows leaves its new bytes as
// they come, as every reader writes each pixel (or fills what it skips) and
// filling first would cost a pass over the whole picture.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PixelStore = std::vector<uint8_t, UnfilledAllocator<uint8_t>>;

// Pixel stores compare with plain byte vectors by their bytes.
inline bool operator==(const PixelStore& a, const std::vector<uint8_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Makes room for n pixels. Large stores are backed by huge pages where the
// host offers them: a picture of many megabytes then costs a few dozen page
// faults instead of one for every 4 KB, and its columns are read across far
// fewer pages.
void reserve_pixels(PixelStore& pixels, size_t n);

// Rows of exactly `width` bytes, the bottom line of the image first: column x
// read from the bottom up is the bytes x, x + width, x + 2 * width, ...
//
// A true-colour picture (one read from a file without a palette) has no
// palette of its own: it is held as red, green, blue and alpha bytes for each
// pixel in `rgba`, rows in the same order, with `true_colour` set and `pixels`
// empty, until the palette step (convert_to_palette) puts it onto a target
// palette. The one pixel store moves between `pixels` and `rgba`, so a run
// that reads both kinds keeps a single block.
//
// A palette picture may mark some of its colours transparent (a PNG's tRNS
// chunk, the fourth byte of a BMP colour table that uses it): `entry_alpha`
// holds the opacity of each palette entry, 255 for all of them unless the
// reader found such marks. The palette step, or the registry of readers when
// no target palette is given, turns the pixels of see-through entries into
// colour 0.
struct Picture {
  uint16_t width = 0;
  uint16_t height = 0;
  Palette palette{};
  std::array<uint8_t, 256> entry_alpha = all_solid();
  PixelStore pixels;
  bool true_colour = false;
  PixelStore rgba;

  // Sets the size: a blank picture, every pixel colour 0 (every byte 0 in a
  // true-colour one). The storage is reused from picture to picture, so it
  // only grows.
  void resize(uint16_t w, uint16_t h) {
    resize_unfilled(w, h);
    std::fill(pixels.begin(), pixels.end(), uint8_t(0));
  }
  void resize_true_colour(uint16_t w, uint16_t h) {
    resize_true_colour_unfilled(w, h);
    std::fill(rgba.begin(), rgba.end(), uint8_t(0));
  }
  // The same with the pixels left as they come, for a caller that writes
  // every one of them: a picture is then filled once, by its reader.
  void resize_unfilled(uint16_t w, uint16_t h) {
    width = w;
    height = h;
    true_colour = false;
    if (rgba.capacity() > pixels.capacity()) pixels.swap(rgba);
    rgba.clear();
    const size_t n = size_t(w) * h;
    if (n > pixels.capacity()) reserve_pixels(pixels, n);
    pixels.resize(n);
  }
  // Four bytes a pixel in `rgba`.
  void resize_true_colour_unfilled(uint16_t w, uint16_t h) {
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

  // True when some palette entry is marked see-through.
  bool has_see_through_entries() const {
    for (uint8_t a : entry_alpha) {
      if (see_through_alpha(a)) return true;
    }
    return false;
  }
  static std::array<uint8_t, 256> all_solid() {
    std::array<uint8_t, 256> a;
    a.fill(255);
    return a;
  }
};

// The pixels of a picture that are partly transparent (alpha 1..254): of a
// true-colour picture, those whose own alpha is; of a palette picture, those
// whose palette entry is.
size_t partly_transparent_pixels(const Picture& picture);

// A palette picture used with its own colours (no target palette): the
// pixels of see-through entries become colour 0, and every entry is solid
// after. Nothing changes for a picture without such entries.
void settle_see_through_entries(Picture& picture);

// Whether the pixels of a picture made room for start as colour 0, or are
// left for the reader, which then writes every one of them.
enum class PixelFill { zero, by_reader };

// Resizes the picture read from `f` once check_picture_memory has passed.
// The memory test counts against a budget; when the process cannot really
// have that much (an address-space limit, say), the allocation fails, the
// budget learns so, and the test's own "Low memory: N Kb needed" is
// reported. False then, with the picture left empty.
// `true_colour`: room for a true-colour picture.
[[nodiscard]] bool make_picture_room(RunContext& rt, Picture& picture, uint16_t width, uint16_t height, const File& f,
                                     PixelFill fill, bool true_colour = false);

}  // namespace kit
