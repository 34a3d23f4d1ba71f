// Reads arbitrary bytes as a single BM texture. A texture that decodes
// without a warning is written again with its own compression and must
// read back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file.h"
#include "formats/bm.h"
#include "fuzz_run.h"
#include "support/memory_file_system.h"

namespace {

bool read(kit::RunContext& rt, const char* name, kit::BmHeader& header, kit::Picture& picture) {
  kit::File in(rt);
  if (!in.open_read(name)) return false;
  uint8_t head[kit::kBmHeaderSize];
  if (kit::read_block(in, head, sizeof head) != sizeof head) return false;
  header = kit::BmHeader::parse(head + 4);
  if (header.is_multiple()) return false;
  return kit::read_bm_picture(rt, in, header, picture, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  rt.picture_memory = 1 << 20;
  rt.buffer_size = 256;
  fs.put("IN.BM", std::vector<uint8_t>(data, data + size));
  kit::BmHeader header;
  kit::Picture picture;
  bool ok = read(rt, "IN.BM", header, picture);
  if (!ok || console.text().find("Warning") != std::string::npos) return 0;

  kit::BmOptions options;
  options.compression = uint8_t(header.compression);
  options.transparent = header.transparent();
  kit::File out(rt);
  if (!out.create("OUT.BM")) __builtin_trap();
  const bool written = kit::write_bm(rt, options, picture, out);
  out.close();
  if (!written) return 0;  // wider than the column table allows
  kit::BmHeader again_header;
  kit::Picture again;
  if (!read(rt, "OUT.BM", again_header, again)) __builtin_trap();
  if (again.width != picture.width || again.height != picture.height) __builtin_trap();
  const size_t n = size_t(picture.width) * picture.height;
  for (size_t i = 0; i < n; ++i) {
    if (again.pixels[i] != picture.pixels[i]) __builtin_trap();
  }
  return 0;
}
