// texdump /M on arbitrary bytes as a DELT picture, then texpack on the
// generated makefile: the rebuilt picture shows the same pixels.
#include <cstddef>
#include <cstdint>

#include "delt_dump_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  delt_dump_fuzz::dump_and_rebuild(data, size, "X.DLT", false);
  return 0;
}
