#include "image/picture.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "common/file.h"
#include "common/host.h"

namespace kit {

void reserve_pixels(std::vector<uint8_t>& pixels, size_t n) {
  pixels.reserve(n);
  host_advise_huge_pages(pixels.data(), pixels.capacity());
}

bool make_picture_room(RunContext& rt, Picture& picture, uint16_t width, uint16_t height, const File& f,
                       bool true_colour) {
  try {
    if (true_colour) {
      picture.resize_true_colour(width, height);
    } else {
      picture.resize(width, height);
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
    rt.picture_memory = std::min(rt.picture_memory, uint64_t(counted_width) * height - 1);
    (void)check_picture_memory(rt, counted_width, height, f);
    return false;
  }
}

}  // namespace kit
