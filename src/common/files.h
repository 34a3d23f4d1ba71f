// Files as the tools use them: buffered transfers that report a short
// transfer through the program's sticky fault, the file-error report, the
// removal of a failed output, the picture memory test and the opening and
// creating of files under the directory prefixes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/filesys.h"

namespace kit {

class File;

// The sticky fault: a short transfer sets `transfer_fault`; a failed file
// operation leaves an error code pending. io_failed() collects both.
struct IoState {
  bool transfer_fault = false;
  int pending_error = 0;
};

// What every program shares with the support library: its console, its file
// system, the sticky fault and the directory prefixes. One per program run.
struct Runtime {
  Runtime(Console& c, FileSystem& f) : console(c), fs(f), picture_memory(default_picture_memory()) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Console& console;
  FileSystem& fs;
  IoState io;
  std::string indir, outdir, paldir;  // each empty or ending in "\" or ":"
  size_t buffer_size = 64 * 1024;     // transfer buffer of each open file
  uint64_t picture_memory;            // bytes a picture's pixels may take
  // Run before a file error is reported (the extractor leaves graphics mode).
  std::function<void()> before_file_error;
  std::vector<File*> open_files;  // files with a transfer buffer to flush

  static uint64_t default_picture_memory();
};

// An open file that remembers the name it was opened under. Transfers go
// through a buffer; a write that the host refuses when the buffer is flushed
// sets the sticky fault exactly as the unbuffered transfer would have.
class File {
 public:
  explicit File(Runtime& rt);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Plain open and create, without messages; false when the host refuses.
  [[nodiscard]] bool open_read(std::string name);
  [[nodiscard]] bool create(std::string name);
  bool is_open() const { return handle_ != nullptr; }
  const std::string& name() const { return name_; }
  Runtime& runtime() const { return rt_; }

  // Transfers: the number of bytes moved (short at the end of the file).
  size_t read(void* buffer, size_t n);
  size_t write(const void* buffer, size_t n);
  void seek(uint64_t position);
  uint64_t tell() const { return pos_; }
  uint64_t size();
  // Writes out the buffer; a refused write sets the transfer fault.
  void flush();
  void close();

 private:
  bool attach(std::unique_ptr<FileHandle> handle, std::string name);
  void drop_read_buffer();
  bool place_handle(uint64_t position);

  Runtime& rt_;
  std::unique_ptr<FileHandle> handle_;
  std::string name_;
  std::vector<uint8_t> buf_;
  uint64_t pos_ = 0;         // logical position
  uint64_t handle_pos_ = 0;  // where the host handle stands
  uint64_t buf_start_ = 0;   // file position of buf_[0]
  size_t read_len_ = 0;      // valid bytes in buf_ when reading
  size_t write_len_ = 0;     // pending bytes in buf_ when writing
};

// Block transfers: a count shorter than asked sets the transfer fault.
size_t read_block(File& f, void* buffer, size_t n);
void write_block(File& f, const void* buffer, size_t n);
// Copies `count` bytes from the source's position to the destination's.
void copy_file_data(File& source, File& destination, uint64_t count);

// 0 when every transfer since the last call moved all its bytes and no file
// operation failed; 1 for a short transfer; else the pending error code.
// Flushes every open file first. Clears what it reports.
int io_failed(Runtime& rt);

// "Error: <text> file: <name>" on one line.
void report_file_error(Runtime& rt, std::string_view text, const File& f);
// Closes and erases a failed output after "Deleting <name>".
void delete_output(File& f);
// False (after a "Low memory" report) when width x height bytes do not fit.
[[nodiscard]] bool check_picture_memory(Runtime& rt, uint32_t width, uint32_t height, const File& f);

// Open an existing file under INDIR (PALDIR for palettes) or create one under
// OUTDIR, appending the default extension to a name without any ".". On
// failure they write "Error: Empty filename ", "Error opening file <name>" or
// "Error creating file <name>" without a line end and return false.
[[nodiscard]] bool open_input(Runtime& rt, File& f, std::string_view name, std::string_view ext);
[[nodiscard]] bool open_palette_input(Runtime& rt, File& f, std::string_view name, std::string_view ext);
[[nodiscard]] bool create_output(Runtime& rt, File& f, std::string_view name, std::string_view ext);

// The full name open_input and friends would use.
std::string prefixed_name(std::string_view prefix, std::string_view name, std::string_view ext);

}  // namespace kit
