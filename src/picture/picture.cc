#include "picture/picture.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kit {

void reserve_pixels(std::vector<uint8_t>& pixels, size_t n) {
  pixels.reserve(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only the whole huge pages inside the block can be advised; smaller
  // blocks are left as they are.
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const auto start = reinterpret_cast<uintptr_t>(pixels.data());
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + pixels.capacity()) & ~(kHugePage - 1);
  // The advice is only a hint: a host that refuses it still has the memory.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace kit
