// Takes arbitrary bytes apart as an LFD file, writing the members and the
// makefile. Every member file must land inside the output directory. When
// texpack rebuilds a file from the generated makefile, taking the rebuilt
// file apart and rebuilding it again must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file.h"
#include "fuzz_run.h"
#include "support/memory_file_system.h"
#include "texdump/texdump.h"
#include "texpack/texpack.h"

namespace {

struct Result {
  bool dumped = false;
  bool rebuilt = false;
  std::vector<uint8_t> lfd;
};

bool inside_output_directory(const std::string& name) {
  if (name == "SRC\\F.LFD" || name == "f.txt" || name == "f.LFD") return true;
  if (name.rfind("OUT\\", 0) != 0) return false;
  const std::string member = name.substr(4);
  return !member.empty() && member[0] != '.' && member.find_first_of("\\/:") == std::string::npos;
}

Result dump_and_rebuild(const std::vector<uint8_t>& bytes, bool outputs) {
  Result result;
  kit::FuzzRun run;
  auto& [console, fs, rt] = run;
  fs.put("SRC\\F.LFD", bytes);
  {
    kit::TexdumpContext ctx(console, fs);
    ctx.rt.buffer_size = 64;
    ctx.record.fields[0] = "SRC\\F.LFD";
    ctx.record.fields[1] = "OUT\\";
    ctx.write_outputs = outputs;
    ctx.makefile_name = "f.txt";
    ctx.write_makefile = ctx.makefile.create(ctx.makefile_name);
    result.dumped = kit::dump_lfd(ctx);
    result.dumped = ctx.makefile.finish() && result.dumped;
  }
  for (const std::string& name : fs.names()) {
    if (!inside_output_directory(name)) __builtin_trap();
  }
  if (!result.dumped || !outputs) return result;
  result.rebuilt = kit::run_texpack({"/m", "f.txt"}, console, fs, 64) == 0;
  if (result.rebuilt) result.lfd = *fs.get("f.LFD");
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  (void)dump_and_rebuild(bytes, false);
  const Result first = dump_and_rebuild(bytes, true);
  if (!first.rebuilt) return 0;
  const Result second = dump_and_rebuild(first.lfd, true);
  if (!second.rebuilt || second.lfd != first.lfd) __builtin_trap();
  return 0;
}
