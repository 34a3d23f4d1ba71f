// Reads arbitrary bytes as a multiple BM: the frame rate, then every member
// the header counts, until one fails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file.h"
#include "formats/multibm.h"
#include "fuzz_run.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  rt.picture_memory = 1 << 20;
  rt.buffer_size = 256;
  fs.put("IN.BM", std::vector<uint8_t>(data, data + size));
  kit::File in(rt);
  if (!in.open_read("IN.BM")) return 0;
  uint8_t head[kit::kBmHeaderSize];
  if (kit::read_block(in, head, sizeof head) != sizeof head) return 0;
  const kit::BmHeader header = kit::BmHeader::parse(head + 4);
  uint8_t rate = 0;
  if (!kit::read_frame_rate(in, rate)) return 0;
  kit::Picture picture;
  for (uint32_t i = 0; i < header.height2; ++i) {
    kit::BmHeader member;
    if (!kit::read_member(rt, in, i, picture, member)) break;
    const size_t n = size_t(member.width) * member.height;
    if (picture.width != member.width || picture.height != member.height || picture.pixels.size() < n) {
      __builtin_trap();
    }
  }
  if (kit::io_failed(in) != 0) __builtin_trap();  // every fault was reported and drained
  return 0;
}
