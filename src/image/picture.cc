/*
 * Allocates and adjusts picture pixel storage. reserve_pixels grows a store and advises huge pages
 * over its whole capacity. make_picture_room sizes a Picture, turning an allocation failure into
 * an empty picture plus the memory check's report. The two scans count partly transparent pixels
 * and send pixels of see-through palette entries to colour 0, each stopping at the smaller of the
 * store and width x height.
 */
#include "image/picture.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "common/file.h"
#include "common/host.h"

namespace kit {

void reserve_pixels(PixelStore& pixels, size_t n) {
  pixels.reserve(n);
  host_advise_huge_pages(pixels.data(), pixels.capacity());
}

bool make_picture_room(RunContext& rt, Picture& picture, uint16_t width, uint16_t height, const File& f, PixelFill fill,
                       bool true_colour) {
  try {
    const bool zero = fill == PixelFill::zero;
    if (true_colour) {
      zero ? picture.resize_true_colour(width, height) : picture.resize_true_colour_unfilled(width, height);
    } else {
      zero ? picture.resize(width, height) : picture.resize_unfilled(width, height);
    }
    return true;
  } catch (const std::bad_alloc&) {
    // Only reached with width x height of at least one byte. The memory test
    // counts a true-colour picture as four bytes a pixel.
    const uint32_t counted_width = uint32_t(width) * (true_colour ? 4 : 1);
    picture.width = 0;
    picture.height = 0;
    picture.true_colour = false;
    picture.pixels.clear();
    picture.rgba.clear();
    // A budget one byte under the counted size makes the check report low memory. For example, a
    // true-colour width 1000 by height 500 counts 4000 x 500 = 2,000,000, so the budget drops to
    // at most 1,999,999.
    rt.picture_memory = std::min(rt.picture_memory, uint64_t(counted_width) * height - 1);
    (void)check_picture_memory(rt, counted_width, height, f);
    return false;
  }
}

size_t partly_transparent_pixels(const Picture& picture) {
  size_t count = 0;
  if (picture.true_colour) {
    const size_t n = std::min(picture.rgba.size() / 4, size_t(picture.width) * picture.height);
    for (size_t i = 0; i < n; ++i) count += partly_transparent_alpha(picture.rgba[4 * i + 3]);
    return count;
  }
  bool partly[256];
  bool any = false;
  // One flag per entry turns the pixel scan into a table lookup, and a palette with no partly
  // transparent entry skips the scan.
  for (size_t c = 0; c < 256; ++c) any |= partly[c] = partly_transparent_alpha(picture.entry_alpha[c]);
  if (!any) return 0;
  const size_t n = std::min(picture.pixels.size(), size_t(picture.width) * picture.height);
  for (size_t i = 0; i < n; ++i) count += partly[picture.pixels[i]];
  return count;
}

void settle_see_through_entries(Picture& picture) {
  if (picture.true_colour || !picture.has_see_through_entries()) {
    picture.entry_alpha = Picture::all_solid();
    return;
  }
  uint8_t map[256];
  // An entry with alpha 100 maps to 0, while one with alpha 200 keeps its own index.
  for (size_t c = 0; c < 256; ++c) map[c] = see_through_alpha(picture.entry_alpha[c]) ? 0 : uint8_t(c);
  const size_t n = std::min(picture.pixels.size(), size_t(picture.width) * picture.height);
  for (size_t i = 0; i < n; ++i) picture.pixels[i] = map[picture.pixels[i]];
  picture.entry_alpha = Picture::all_solid();
}

}  // namespace kit
