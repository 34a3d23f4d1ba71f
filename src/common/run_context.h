// The state one run of a program shares with the file layer and the formats:
// its console, its file system, the sticky fault, the directory prefixes and
// the files each command reads and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/console.h"
#include "common/file_kind.h"
#include "common/filesys.h"

namespace kit {

class File;

// Faults not yet collected by io_failed(): a short transfer, or a failed file
// operation's error code. Each File keeps its own (File::take_fault); one
// that is destroyed with faults uncollected leaves them to the run, here.
struct IoState {
  bool transfer_fault = false;
  int pending_error = 0;
};

// The files one command reads and writes. An output never lands on one of
// them: not on an input of the same command (the running makefile, a picture
// or palette it reads) nor on another of its outputs. Files are told apart by
// their identity on the host, so neither case nor ".." nor a link slips past.
class FileRoles {
 public:
  enum class Clash { none, input, output };
  // What a new output would clash with.
  Clash output_clash(const OutputPlace& place) const;
  // Whether an input just opened is an output still being written.
  bool input_clash(const std::optional<FileId>& id) const;
  void add_input(const std::optional<FileId>& id);
  // Returns the output's index, for output_done and output_dropped.
  size_t add_output(OutputPlace place);
  // The output is in place now, under the identity it has there: no later
  // output of the command may replace it, but it may be read.
  void output_done(size_t index, const std::optional<FileId>& id);
  // The output was dropped: it is no longer anybody's file.
  void output_dropped(size_t index);
  // Files recorded so far belong to the whole run (the makefile); those
  // recorded after this belong to one command.
  void keep_for_run() { kept_ = entries_.size(); }
  // A new command begins: its predecessor's files are forgotten.
  void next_command();

 private:
  struct Entry {
    std::optional<FileId> id;
    std::string key;  // an output's place; empty for inputs
    bool output = false;
    bool writing = false;  // an output not yet in place
    bool dropped = false;
  };
  static bool same(const Entry& a, const OutputPlace& b);
  // Indexes the entry under its identity and its place, so that a command of
  // tens of thousands of outputs (an LFD taken apart) does not compare each
  // with all before it. The index may hold stale pairs: every candidate it
  // gives is checked against the entry itself.
  void add_to_index(size_t at);
  // The entries that may have this identity or place, in no order.
  template <class Visit>
  void candidates(const std::optional<FileId>& id, const std::string& key, Visit visit) const;
  std::vector<Entry> entries_;
  std::unordered_multimap<uint64_t, size_t> index_;
  size_t kept_ = 0;
};

// What every program shares with the support library: its console, its file
// system, the sticky fault and the directory prefixes. One per program run.
struct RunContext {
  RunContext(Console& c, FileSystem& f) : console(c), fs(f), picture_memory(default_picture_memory()) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Console& console;
  FileSystem& fs;
  IoState io;                         // the uncollected faults of files that are gone
  std::string indir, outdir, paldir;  // each empty or ending in "\" or ":"
  size_t buffer_size = 64 * 1024;     // transfer buffer of each open file
  uint64_t picture_memory;            // bytes a picture's pixels may take
  // Run before a file error is reported (the extractor leaves graphics mode).
  std::function<void()> before_file_error;
  std::vector<File*> open_files;  // files with a transfer buffer to flush
  std::vector<File*> files;       // every File of the run, open or not, for io_failed
  FileRoles roles;                // inputs and outputs of the current command
  // Why the last open or create was refused although the host would have
  // done it (" (it is read by this command)"); empty otherwise.
  std::string refusal;
  // What the run's outputs hold, for the rule that an output never replaces
  // a file of another kind; `other` asks nothing. An output of another kind
  // (texdump's makefile) says its own when it is created.
  FileKind output_kind = FileKind::other;

  static uint64_t default_picture_memory();
};

}  // namespace kit
