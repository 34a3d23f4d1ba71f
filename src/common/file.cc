/*
 * Buffers each File's transfers in one buffer, keeping the logical position apart from the host
 * handle's so that a seek waits for the next transfer. A file sits in the run's file list for its
 * lifetime and in the open list while it holds a handle. These lists let io_failed flush the open
 * files and collect every file's sticky short-transfer flag and error code. Outputs pass the run's
 * role checks before they are created and replace their target only through commit, which discards
 * them after any fault. The free functions add error lines, failed-output deletion, the memory
 * test and opening under the directory prefixes.
 */
#include "common/file.h"

#include <algorithm>
#include <cstring>

#include "common/cmdline.h"
#include "common/names.h"

namespace kit {

// ---------------------------------------------------------------- File

File::File(RunContext& rt) : rt_(rt) { rt_.files.push_back(this); }

// Closing can itself record a fault, so it runs before the uncollected flags pass to the run
// context; a later file's error code replaces an earlier pending one.
File::~File() {
  // An output still open here was never finished: it is dropped.
  if (output_) discard();
  else (void)close();
  // Faults nobody collected outlive the file, for the next io_failed.
  if (short_transfer_) rt_.io.transfer_fault = true;
  if (error_) rt_.io.pending_error = error_;
  auto& files = rt_.files;
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
}

// Closing first finishes whatever this object held (an output through commit), and clearing
// refusal keeps an earlier attempt's reason out of this one's message.
bool File::open_read(std::string name) {
  close();
  rt_.refusal.clear();
  auto handle = rt_.fs.open_read(name);
  if (!handle) return false;
  const std::optional<FileId> id = handle->id();
  if (rt_.roles.input_clash(id)) {
    rt_.refusal = " (it is written by this command)";
    return false;
  }
  rt_.roles.add_input(id);
  return attach(std::move(handle), std::move(name));
}

bool File::create(std::string name) {
  close();
  rt_.refusal.clear();
  OutputPlace place = rt_.fs.output_place(name);
  switch (rt_.roles.output_clash(place)) {
    case FileRoles::Clash::input:
      rt_.refusal = " (it is read by this command)";
      return false;
    case FileRoles::Clash::output:
      rt_.refusal = " (another output of this command goes there)";
      return false;
    case FileRoles::Clash::none:
      break;
  }
  auto handle = rt_.fs.create(name);
  if (!attach(std::move(handle), std::move(name))) return false;
  // Set only after attach, which clears output_, so a host refusal to create adds no role.
  output_ = true;
  role_ = rt_.roles.add_output(std::move(place));
  return true;
}

// short_transfer_ and error_ are not reset here, so uncollected faults survive a reopen.
bool File::attach(std::unique_ptr<FileHandle> handle, std::string name) {
  if (!handle) return false;
  handle_ = std::move(handle);
  name_ = std::move(name);
  pos_ = handle_pos_ = buf_start_ = 0;
  read_len_ = write_len_ = 0;
  output_ = fault_ = committed_ = false;
  rt_.open_files.push_back(this);
  return true;
}

// Zeroing write_len_ drops unflushed bytes, as discard needs; close and commit flush before
// calling this.
void File::detach() {
  handle_.reset();
  read_len_ = write_len_ = 0;
  auto& open = rt_.open_files;
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

bool File::take_fault() {
  const bool fault = short_transfer_ || error_ != 0;
  short_transfer_ = false;
  error_ = 0;
  return fault;
}

// A refused seek counts as error code 1 and faults the file.
bool File::place_handle(uint64_t position) {
  if (handle_pos_ == position) return true;
  if (!handle_->seek(position)) {
    error_ = 1;
    fault_ = true;
    return false;
  }
  handle_pos_ = position;
  return true;
}

void File::drop_read_buffer() { read_len_ = 0; }

size_t File::read(void* buffer, size_t n) {
  if (!handle_) return 0;
  if (write_len_) flush();
  auto* out = static_cast<uint8_t*>(buffer);
  size_t moved = 0;
  while (moved < n) {
    // With a buffer_size of 4096, reading 10 bytes at 0 fills 4096 and copies 10; a following read
    // of 5000 copies the other 4086, then, wanting 914, refills at 4096 without a seek.
    if (read_len_ && pos_ >= buf_start_ && pos_ < buf_start_ + read_len_) {
      size_t offset = size_t(pos_ - buf_start_);
      size_t take = std::min(n - moved, read_len_ - offset);
      std::memcpy(out + moved, buf_.data() + offset, take);
      moved += take;
      pos_ += take;
      continue;
    }
    if (!place_handle(pos_)) break;
    size_t want = n - moved;
    // A single direct host read ends the call, even when it comes up short.
    if (want >= rt_.buffer_size) {
      // Large transfers go straight to the caller's buffer.
      size_t got = handle_->read(out + moved, want);
      handle_pos_ += got;
      moved += got;
      pos_ += got;
      break;
    }
    if (buf_.size() < rt_.buffer_size) buf_.resize(rt_.buffer_size);
    buf_start_ = pos_;
    read_len_ = handle_->read(buf_.data(), buf_.size());
    handle_pos_ += read_len_;
    if (read_len_ == 0) break;
  }
  return moved;
}

size_t File::write(const void* buffer, size_t n) {
  if (!handle_ || n == 0) return 0;
  drop_read_buffer();
  // Pending bytes stay contiguous: after a seek away from their end they go out first, and a new
  // run starts at pos_.
  if (write_len_ && pos_ != buf_start_ + write_len_) flush();
  if (write_len_ == 0) buf_start_ = pos_;
  // With 4096, 4000 pending plus 200 flushes the 4000 and buffers the 200; 4096 or more goes
  // straight to the host, and a short direct write sets fault_ but leaves the short-transfer flag
  // to the caller, such as write_block.
  if (write_len_ + n > rt_.buffer_size) {
    flush();
    if (n >= rt_.buffer_size) {
      size_t moved = 0;
      if (place_handle(pos_)) {
        moved = handle_->write(buffer, n);
        handle_pos_ += moved;
      }
      if (moved != n) fault_ = true;
      pos_ += moved;
      return moved;
    }
    buf_start_ = pos_;
  }
  if (buf_.size() < rt_.buffer_size) buf_.resize(rt_.buffer_size);
  std::memcpy(buf_.data() + write_len_, buffer, n);
  write_len_ += n;
  pos_ += n;
  return n;
}

void File::flush() {
  if (!handle_ || write_len_ == 0) return;
  size_t moved = 0;
  if (place_handle(buf_start_)) {
    moved = handle_->write(buf_.data(), write_len_);
    handle_pos_ += moved;
  }
  // The pending bytes are dropped whether or not they went out; they are never retried.
  if (moved != write_len_) {
    short_transfer_ = true;
    fault_ = true;
  }
  write_len_ = 0;
}

void File::seek(uint64_t position) {
  if (!handle_) return;
  // Seeking to the end of the pending bytes keeps them buffered; the host handle moves only at the
  // next transfer.
  if (write_len_ && position != buf_start_ + write_len_) flush();
  pos_ = position;
}

uint64_t File::size() {
  if (!handle_) return 0;
  flush();
  return handle_->size();
}

bool File::close() {
  if (!handle_) return true;
  if (output_) return commit();
  flush();
  bool ok = handle_->close();
  if (!ok) {
    error_ = 1;
    fault_ = true;
  }
  detach();
  return ok;
}

bool File::commit() {
  if (!handle_) return false;
  if (!output_) return close();
  flush();
  // io_failed never clears fault_, so even a fault already collected drops the output and leaves
  // the target as it was.
  if (fault_) {
    discard();
    return false;
  }
  const bool ok = handle_->commit();
  if (!ok) {
    error_ = 1;
    fault_ = true;
  }
  detach();
  if (!ok) {
    rt_.roles.output_dropped(role_);
    return false;
  }
  committed_ = true;
  rt_.roles.output_done(role_, rt_.fs.output_place(name_).id);
  return true;
}

void File::discard() {
  if (!handle_) return;
  handle_->discard();
  if (output_) rt_.roles.output_dropped(role_);
  detach();
}

// ---------------------------------------------------------------- transfers

size_t read_block(File& f, void* buffer, size_t n) {
  size_t got = f.read(buffer, n);
  if (got != n) f.note_short_transfer();
  return got;
}

void write_block(File& f, const void* buffer, size_t n) {
  if (f.write(buffer, n) != n) f.note_short_transfer();
}

bool read_exactly(File& f, void* buffer, size_t n) {
  if (read_block(f, buffer, n) == n) return true;
  return report_read_fault(f);
}

bool report_read_fault(const File& f) {
  // Its result is ignored: the call collects every pending fault, so this failure is not reported
  // a second time.
  RunContext& rt = f.context();
  (void)io_failed(rt);
  report_file_error(rt, "Read fault", f);
  return false;
}

void copy_file_data(File& source, File& destination, uint64_t count) {
  // At most 1 MiB: a 3 MiB copy moves three pieces, and a count of 0 makes an empty buffer and
  // runs no loop.
  std::vector<uint8_t> work(size_t(std::min<uint64_t>(count, 1 << 20)));
  while (count > 0) {
    size_t piece = size_t(std::min<uint64_t>(count, work.size()));
    size_t got = read_block(source, work.data(), piece);
    write_block(destination, work.data(), got);
    if (got != piece) break;
    count -= piece;
  }
}

int io_failed(File& f) {
  f.flush();
  // A short transfer is reported first; an error code stays for the next call.
  if (f.short_transfer_) {
    f.short_transfer_ = false;
    return 1;
  }
  const int error = f.error_;
  f.error_ = 0;
  return error;
}

int io_failed(RunContext& rt) {
  for (File* f : rt.open_files) f->flush();
  // A short transfer is reported first; an error code stays for the next call.
  bool short_transfer = rt.io.transfer_fault;
  for (const File* f : rt.files) short_transfer |= f->short_transfer_;
  if (short_transfer) {
    rt.io.transfer_fault = false;
    for (File* f : rt.files) f->short_transfer_ = false;
    return 1;
  }
  int error = rt.io.pending_error;
  rt.io.pending_error = 0;
  // When several files hold a code, the last one in the list wins; the code left by destroyed
  // files is used only when none does.
  for (File* f : rt.files) {
    if (f->error_) error = f->error_;
    f->error_ = 0;
  }
  return error;
}

// ---------------------------------------------------------------- reports

void report_file_error(RunContext& rt, std::string_view text, const File& f) {
  if (rt.before_file_error) rt.before_file_error();
  std::string line = "Error: ";
  line += text;
  line += " file: ";
  line += f.name();
  rt.console.line(line);
}

void delete_output(File& f) {
  RunContext& rt = f.context();
  // Taken before discard closes an open output: only an output that was committed and already
  // closed is removed from disk.
  const bool in_place = f.committed() && !f.is_open();
  f.discard();
  // The output's faults are accounted for by the failure that deletes it.
  (void)f.take_fault();
  rt.console.line("Deleting " + f.name());
  // An output already put in place is taken away again.
  if (in_place) rt.fs.remove(f.name());
}

bool finish_output(File& f) {
  if (f.commit()) return true;
  RunContext& rt = f.context();
  report_file_error(rt, "Write fault", f);
  delete_output(f);
  return false;
}

bool check_picture_memory(RunContext& rt, uint32_t width, uint32_t height, const File& f) {
  // Multiplied in 64 bits so nothing wraps: 4000 x 3000 needs 12,000,000 bytes, reported as 11718
  // Kb.
  uint64_t need = uint64_t(width) * uint64_t(height);
  if (need <= rt.picture_memory) return true;
  report_file_error(rt, "Low memory: " + std::to_string(need / 1024) + " Kb needed", f);
  return false;
}

// ---------------------------------------------------------------- opening

std::string command_tail(RunContext& rt, const std::vector<std::string>& args, std::string_view switch_letters) {
  for (const std::string& arg : args) {
    // One argument is one name, blanks and all.
    rt.fs.note_spellings(arg.find_first_of(" \t") == std::string::npos ? arg : '"' + arg + '"');
  }
  return form_command_tail(args, switch_letters, [&rt](std::string_view arg) { return rt.fs.exists(arg); });
}

bool place_in_folder(RunContext& rt, std::string& name, std::string_view default_name) {
  if (name.empty()) return false;
  // A name ending in a backslash or colon is a folder without asking the file system; any other
  // must be an existing directory.
  if (name.back() != '\\' && name.back() != ':' && !rt.fs.is_directory(name)) return false;
  name = ensure_backslash(name) + std::string(default_name);
  return true;
}

std::string prefixed_name(std::string_view prefix, std::string_view name, std::string_view ext) {
  std::string full;
  // No prefix for a name of one character, one starting with '.' or a backslash, or one with a
  // colon second; the name must not be empty.
  bool bare = name.size() == 1 || name[0] == '.' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
  if (!bare) full = prefix;
  full += name;
  if (full.find('.') == std::string::npos) full += ext.substr(0, 4);
  return full;
}

namespace {

bool open_with(RunContext& rt, File& f, std::string_view prefix, std::string_view name, std::string_view ext,
               bool for_writing) {
  if (name.empty()) {
    rt.console.write("Error: Empty filename ");
    return false;
  }
  std::string full = prefixed_name(prefix, name, ext);
  bool ok = for_writing ? f.create(full) : f.open_read(full);
  if (!ok) {
    rt.console.write((for_writing ? "Error creating file " : "Error opening file ") + full + rt.refusal);
    return false;
  }
  return true;
}

}  // namespace

bool open_input(RunContext& rt, File& f, std::string_view name, std::string_view ext) {
  return open_with(rt, f, rt.indir, name, ext, false);
}

bool open_palette_input(RunContext& rt, File& f, std::string_view name, std::string_view ext) {
  return open_with(rt, f, rt.paldir.empty() ? rt.indir : rt.paldir, name, ext, false);
}

bool create_output(RunContext& rt, File& f, std::string_view name, std::string_view ext) {
  return open_with(rt, f, rt.outdir, name, ext, true);
}

}  // namespace kit
