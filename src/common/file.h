// Files as the tools use them: buffered transfers that report a short
// transfer through the program's sticky fault, outputs that take the place of
// their targets only when complete, the file-error report, the removal of a
// failed output, the picture memory test and the opening and creating of
// files under the directory prefixes.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/console.h"
#include "common/filesys.h"
#include "common/run_context.h"

namespace kit {

// An open file that remembers the name it was opened under. Transfers go
// through a buffer; a write that the host refuses when the buffer is flushed
// sets the file's fault exactly as the unbuffered transfer would have. Like
// ferror, each file keeps its own fault, also once closed, until io_failed
// (or take_fault) collects it.
//
// A created file is an output: it takes the place of its target only when
// committed, and only when none of its transfers failed. Closed with a fault,
// dropped, or destroyed while still open, it leaves the target as it was.
class File {
 public:
  explicit File(RunContext& rt);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Plain open and create, without messages; false when the host refuses
  // or when the file is an output (input) of the same command, which
  // RunContext::refusal then says.
  [[nodiscard]] bool open_read(std::string name);
  [[nodiscard]] bool create(std::string name);
  // The same for an output of the kind given, where `create` takes the
  // run's own (RunContext::output_kind). An existing file of another kind is
  // refused (" (it holds a picture)"): see file_kind.h.
  [[nodiscard]] bool create(std::string name, FileKind kind);
  bool is_open() const { return handle_ != nullptr; }
  bool is_output() const { return output_; }
  // A transfer or operation of this file has failed since it was opened.
  bool faulted() const { return fault_; }
  // A short transfer: what read_block and write_block record.
  void note_short_transfer() { short_transfer_ = true; }
  // Whether this file has a fault that nobody collected yet; collects it.
  // Unlike io_failed, the other files are not flushed or asked.
  bool take_fault();
  const std::string& name() const { return name_; }
  RunContext& context() const { return rt_; }
  // Why the host refused a transfer or operation of this file, in the words
  // of reason_text; empty when it gave no reason (a read at the end of the
  // file) or nothing failed since the file was opened.
  const std::string& reason() const { return reason_; }

  // Transfers: the number of bytes moved (short at the end of the file).
  size_t read(void* buffer, size_t n);
  size_t write(const void* buffer, size_t n);
  void seek(uint64_t position);
  uint64_t tell() const { return pos_; }
  uint64_t size();
  // Writes out the buffer; a refused write sets the transfer fault.
  void flush();
  // An output is committed when it has no fault and dropped otherwise; false
  // when it was not put in place. An input is closed.
  bool close();
  // Puts an output in place of its target; false (the output dropped, the
  // target as it was, the pending error set) when it has a fault or the
  // host refuses.
  [[nodiscard]] bool commit();
  // Drops an output; the target stays as it was.
  void discard();
  // An output that was put in place.
  bool committed() const { return committed_; }

 private:
  bool attach(std::unique_ptr<FileHandle> handle, std::string name);
  void detach();
  // Keeps the host's reason for what just failed, when it gave one.
  void note_reason();
  void drop_read_buffer();
  bool place_handle(uint64_t position);

  RunContext& rt_;
  std::unique_ptr<FileHandle> handle_;
  std::string name_;
  // The transfer buffer, made at the first transfer and never filled before
  // use (a run over thousands of small files opens two files for each).
  class Buffer {
   public:
    uint8_t* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    // Grows to n bytes, keeping what it holds.
    void resize(size_t n) {
      if (n <= size_) return;
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[n]);
      if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
      bytes_ = std::move(bigger);
      size_ = n;
    }

   private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
  };
  Buffer buf_;
  uint64_t pos_ = 0;         // logical position
  uint64_t handle_pos_ = 0;  // where the host handle stands
  uint64_t buf_start_ = 0;   // file position of buf_[0]
  size_t read_len_ = 0;      // valid bytes in buf_ when reading
  size_t write_len_ = 0;     // pending bytes in buf_ when writing
  friend int io_failed(RunContext& rt);
  friend int io_failed(File& f);

  bool output_ = false;
  bool fault_ = false;           // since the file was opened
  bool short_transfer_ = false;  // not yet collected
  int error_ = 0;                // a failed operation's code, not yet collected
  std::string reason_;           // the host's word on the last failure
  bool committed_ = false;
  size_t role_ = 0;  // the output's entry in the run context's roles
};

// Block transfers: a count shorter than asked sets the transfer fault.
size_t read_block(File& f, void* buffer, size_t n);
void write_block(File& f, const void* buffer, size_t n);
// Reads n bytes at the file's position. When fewer are there, the fault is
// collected (so that it is not reported a second time) and the result is
// report_read_fault's.
[[nodiscard]] bool read_exactly(File& f, void* buffer, size_t n);
// "Error: Read fault file: <name>" for a load that the file cannot satisfy,
// after collecting the fault; false.
bool report_read_fault(const File& f);
// Copies `count` bytes from the source's position to the destination's.
void copy_file_data(File& source, File& destination, uint64_t count);

// The file's own fault, as a C stream's error flag: 0 when every transfer of
// this file since the last call moved all its bytes and no operation on it
// failed; 1 for a short transfer; else the failed operation's code. Writes
// out the file's buffer first, and collects the fault: the next call speaks
// of later transfers only. Other files are not asked.
int io_failed(File& f);

// 0 when every transfer since the last call moved all its bytes and no file
// operation failed; 1 for a short transfer; else the pending error code.
// Flushes every open file first, then collects the faults of every file of
// the run. A short transfer is reported before an error code, which then
// stays for the next call.
int io_failed(RunContext& rt);

// " (<reason>)", or nothing for an empty reason: how a host's reason follows
// the text of a message.
std::string reason_suffix(std::string_view reason);

// "Error: <text> file: <name>" on one line, followed by the host's reason
// when it gave one ("Error: Write fault file: X (no space left on device)").
void report_file_error(RunContext& rt, std::string_view text, const File& f);
// Drops a failed output after "Deleting <name>": the file it was to replace
// stays as it was.
void delete_output(File& f);
// Puts a completed output in place. When it cannot be: "Error: Write fault
// file: <name>", "Deleting <name>", and false.
[[nodiscard]] bool finish_output(File& f);
// False (after a "Low memory" report) when width x height bytes do not fit.
[[nodiscard]] bool check_picture_memory(RunContext& rt, uint32_t width, uint32_t height, const File& f);

// Open an existing file under INDIR (PALDIR for palettes) or create one under
// OUTDIR, appending the default extension to a name without any ".". On
// failure they write "Error: Empty filename ", "Error opening file <name>" or
// "Error creating file <name>" (followed by the refusal: the host's reason,
// or why the file is an output or input of the same command) without a line
// end and return false.
[[nodiscard]] bool open_input(RunContext& rt, File& f, std::string_view name, std::string_view ext);
[[nodiscard]] bool open_palette_input(RunContext& rt, File& f, std::string_view name, std::string_view ext);
[[nodiscard]] bool create_output(RunContext& rt, File& f, std::string_view name, std::string_view ext);
[[nodiscard]] bool create_output(RunContext& rt, File& f, std::string_view name, std::string_view ext, FileKind kind);

// The command tail of a program's arguments (form_command_tail): an argument
// that names an existing file is a path; the names are remembered in the
// case they were typed in, for the files the run creates.
std::string command_tail(RunContext& rt, const std::vector<std::string>& args, std::string_view switch_letters);

// An output named as a folder ("OUT\", "out/", ".", "v1.2", any existing
// directory) stands for the default name inside it: `name` becomes the
// folder and `default_name` (the current folder: `default_name` alone), and
// the result is true. The name is then one the program made up.
bool place_in_folder(RunContext& rt, std::string& name, std::string_view default_name);

// A name the program made up (an output named after its input, a numbered
// picture, an output placed in a folder) never replaces anything that is
// there, a symbolic link included: "Error: File NAME exists!" and false.
[[nodiscard]] bool made_up_name_is_free(RunContext& rt, std::string_view name);

// The full name create_output would use: the prefix, unless the name is
// rooted, and the extension when the name's last component has none (a
// folder named "v1.2" does not keep it from its file). An input's name gets
// the extension only when it has no "." at all.
std::string prefixed_name(std::string_view prefix, std::string_view name, std::string_view ext);

// Puts in place the outputs the file system still holds back. Each it could
// not put there is reported as its commit would have been ("Error: Write
// fault file: <name> (<reason>)", "Deleting <name>"; the earlier file stays);
// false when there was one.
[[nodiscard]] bool settle_outputs(FileSystem& fs, Console& console);

// Runs a program's work on the host's file system, which may hold back the
// replaces of committed outputs to flush many of them to the disk at once
// (RealFileSystem::hold_replaces). Before the run ends every output is in
// place, or reported by settle_outputs and the exit code is 1.
int run_on_host_files(Console& console, const std::function<int(FileSystem&)>& work);

}  // namespace kit
