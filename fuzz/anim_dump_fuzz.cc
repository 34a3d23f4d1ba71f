// texdump /M on arbitrary bytes as an ANIM file, then texpack on the
// generated makefile: the rebuilt animation has the same frames, each
// showing the same pixels.
#include <cstddef>
#include <cstdint>

#include "delt_dump_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  delt_dump_fuzz::dump_and_rebuild(data, size, "X.ANM", true);
  return 0;
}
