// Runs the five programs in-process on one in-memory file system, the way a
// user would run them one after the other in a directory.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/picture_file.h"
#include "common/console.h"
#include "common/filesys.h"
#include "palgrab/palgrab.h"
#include "sprdump/sprdump.h"
#include "sprpack/sprpack.h"
#include "support/memory_file_system.h"
#include "texdump/texdump.h"
#include "texpack/texpack.h"

namespace kit::testing {

struct ToolRuns {
  StringConsole console;
  MemoryFileSystem fs;
  size_t io_buffer = 64 * 1024;
  // The screen texdump and sprdump get; empty: no display.
  ShowPicture show;
  int graphics_left = 0;  // calls of leave_graphics

  int texdump(const std::vector<std::string>& args) {
    console.clear();
    TexdumpContext ctx(console, fs);
    ctx.rt.buffer_size = io_buffer;
    ctx.rt.picture_memory = uint64_t(1) << 32;
    ctx.show = show;
    ctx.leave_graphics = [this] { ++graphics_left; };
    return run_texdump(args, ctx);
  }
  int texpack(const std::vector<std::string>& args) {
    console.clear();
    return run_texpack(args, console, fs, io_buffer);
  }
  int sprpack(const std::vector<std::string>& args) {
    console.clear();
    return run_sprpack(args, console, fs, io_buffer);
  }
  int sprdump(const std::vector<std::string>& args) {
    console.clear();
    return run_sprdump(args, console, fs, io_buffer, show);
  }
  int palgrab(const std::vector<std::string>& args) {
    console.clear();
    return run_palgrab(args, console, fs);
  }
  // Runs `text` as the makefile MAKE.TXT of texpack /m or of sprpack.
  int texpack_makefile(std::string_view text) {
    fs.put("MAKE.TXT", text);
    return texpack({"/m", "make.txt"});
  }
  int sprpack_makefile(std::string_view text) {
    fs.put("MAKE.TXT", text);
    return sprpack({"make.txt"});
  }
  std::vector<uint8_t> file(const std::string& name) const {
    const std::vector<uint8_t>* data = fs.get(name);
    return data ? *data : std::vector<uint8_t>{};
  }
  bool has(const std::string& name) const { return fs.get(name) != nullptr; }
  // Reads a picture file as texpack does.
  bool load(const std::string& name, Picture& picture) {
    StringConsole quiet;
    RunContext rt(quiet, fs);
    File f(rt);
    return f.open_read(name) && load_picture(rt, f, picture, false);
  }
};

}  // namespace kit::testing
