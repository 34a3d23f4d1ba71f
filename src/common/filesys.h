// The file services behind the tools. A name here is the name a tool formed:
// "\" separates directories, and names behave as on a case-insensitive,
// case-preserving file system. Outputs are written beside their targets and
// take their place only when committed, so a failed output never costs the
// file it was to replace. Tests and fuzz targets substitute the in-memory
// file system of tests/support/memory_file_system.h, which can also inject
// faults.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kit {

// Why the host refused an operation, in the words the kit prints in
// parentheses after a file message: "Error creating file X (read-only file
// system)". The common reasons read the same on every host; a reason the
// kit has no words for is the system's own text, in lower case.
enum class Reason {
  not_found,
  permission_denied,
  write_protected,      // the file itself may not be written (0444, read-only attribute)
  folder_not_writable,  // no new entry can be made in the folder, so no replace either
  read_only_file_system,
  no_space,
  quota_exceeded,
  name_too_long,
  in_use,
  is_a_directory,
  not_a_directory,
  file_too_large,
  io_error,
  too_many_open_files,
  link_loop,
};

inline std::string_view reason_text(Reason reason) {
  switch (reason) {
    case Reason::not_found:
      return "no such file or directory";
    case Reason::permission_denied:
      return "permission denied";
    case Reason::write_protected:
      return "file is write-protected";
    case Reason::folder_not_writable:
      return "folder is not writable";
    case Reason::read_only_file_system:
      return "read-only file system";
    case Reason::no_space:
      return "no space left on device";
    case Reason::quota_exceeded:
      return "disk quota exceeded";
    case Reason::name_too_long:
      return "file name too long";
    case Reason::in_use:
      return "in use";
    case Reason::is_a_directory:
      return "is a directory";
    case Reason::not_a_directory:
      return "not a directory";
    case Reason::file_too_large:
      return "file too large";
    case Reason::io_error:
      return "input/output error";
    case Reason::too_many_open_files:
      return "too many open files";
    case Reason::link_loop:
      return "too many levels of symbolic links";
  }
  return {};
}

// What makes a file itself on the host, whatever name it is reached by: the
// device and the file's number on it (inode, or the file index on Windows).
struct FileId {
  uint64_t device = 0;
  uint64_t number = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// One open file of the host. Transfers move at most n bytes and say how many
// moved; a failing operation reports false or a short count.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  virtual size_t read(void* buffer, size_t n) = 0;
  virtual size_t write(const void* buffer, size_t n) = 0;
  virtual bool seek(uint64_t position) = 0;
  virtual uint64_t size() = 0;
  virtual bool close() = 0;
  // The identity of the open file, when the host can tell it.
  virtual std::optional<FileId> id() { return std::nullopt; }
  // An output puts what was written in place of its target (an earlier file
  // of that name is replaced in one step); false when the host refuses, and
  // the target is then as it was. For an input the same as close().
  virtual bool commit() { return close(); }
  // An output is dropped and its target left as it was. For an input the
  // same as close().
  virtual void discard() { (void)close(); }
  // Why the last transfer, seek, close or commit of this file that failed
  // did (reason_text's words); empty when the host gave no reason, as for
  // a read at the end of the file.
  virtual std::string failure() { return {}; }
};

// An output that was committed but that the host could not put in place
// after all (RealFileSystem::hold_replaces), and why.
struct LostOutput {
  std::string name;  // the name the output was created under
  std::string reason;
};

// Where an output would land: the identity of the file it would replace, if
// there is one, and a key of its place that is the same for every name of it.
struct OutputPlace {
  std::optional<FileId> id;
  std::string key;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading; null when it cannot.
  virtual std::unique_ptr<FileHandle> open_read(std::string_view name) = 0;
  // Starts an output that replaces the named file when it is committed (a
  // case-insensitive match keeps its own name); until then the target is
  // untouched, and an output dropped or never committed leaves no trace.
  // Null when it cannot.
  virtual std::unique_ptr<FileHandle> create(std::string_view name) = 0;
  virtual bool remove(std::string_view name) = 0;
  // An entry of that name is there: a symbolic link counts, also one that
  // names nothing.
  virtual bool exists(std::string_view name) = 0;
  virtual bool is_directory(std::string_view name) = 0;
  // A device rather than a file (/dev/null, a pipe; NUL or CON on Windows):
  // an output named so is written to as it is, its name never changed.
  virtual bool is_device(std::string_view name) {
    (void)name;
    return false;
  }
  // Creates a directory (parents must exist); true when it exists afterwards.
  virtual bool make_directory(std::string_view name) = 0;
  // Removes a directory that is empty; one that holds anything stays.
  virtual bool remove_directory(std::string_view name) = 0;
  // Where an output of this name would land.
  virtual OutputPlace output_place(std::string_view name) = 0;
  // Remembers the case in which the user typed the names in `text` (a
  // command line or makefile line, before it was upper-cased): a file or
  // directory created under one of those names in upper case takes the
  // spelling the user typed, unless an entry of that name exists already.
  virtual void note_spellings(std::string_view text) { (void)text; }
  // Why the last open_read, create, remove or make_directory that failed
  // did (reason_text's words); empty when the host gave no reason.
  virtual std::string failure() { return {}; }
  // Puts in place every committed output the host still holds back, and
  // returns those it could not put there (their targets stay as they were).
  // Hosts that hold nothing back return nothing.
  virtual std::vector<LostOutput> settle() { return {}; }
};

// Splits text as typed by a user into the path components of its words: the
// words end at blanks and tabs, the text at "#", and "\" and "/" separate
// components. A double quote starts a name that runs to the next one, blanks
// and "#" included. Each component goes to `add`.
template <typename Add>
void for_each_typed_component(std::string_view text, Add add) {
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size() || (text[i] == '#' && !quoted);
    const char c = end ? ' ' : text[i];
    const bool splits = c == '"' || c == '\\' || c == '/' || (!quoted && (c == ' ' || c == '\t'));
    if (splits) {
      if (i > start) add(text.substr(start, i - start));
      start = i + 1;
      if (c == '"') quoted = !quoted;
    }
    if (end) break;
  }
}

// The host's file system.
//
// An output that replaces an existing file is flushed to the disk before it
// takes the target's place, and the folder after it, so that a power loss
// leaves the earlier file or the new one and never an empty one; a new file
// needs no flush. The replaced file's permission bits, group and (where the
// process may set it) owner go to the new one; a file that may not be
// written (no write permission for the process, the read-only attribute)
// is refused. An output named by a symbolic link replaces the file the link
// names, also when that file does not exist yet.
//
// Temporaries are named NAME.texkit-PID.tmp beside their target (NAME cut
// short where the name would be too long for the folder). They are removed
// on every exit path, including the signals and console events that end a
// program at the terminal; one that an uncatchable kill left is removed by
// the next output to the same target once its process has ended.
class RealFileSystem : public FileSystem {
 public:
  RealFileSystem();
  // Puts in place what is still held back, as settle() does.
  ~RealFileSystem() override;
  std::unique_ptr<FileHandle> open_read(std::string_view name) override;
  std::unique_ptr<FileHandle> create(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool exists(std::string_view name) override;
  bool is_directory(std::string_view name) override;
  bool is_device(std::string_view name) override;
  bool make_directory(std::string_view name) override;
  bool remove_directory(std::string_view name) override;
  OutputPlace output_place(std::string_view name) override;
  void note_spellings(std::string_view text) override;
  std::string failure() override;
  std::vector<LostOutput> settle() override;

  // Lets the host hold back the replaces of committed outputs, to flush many
  // of them to the disk at once: a held output takes its target's place by
  // the next settle() at the latest, or sooner when many are held, when
  // they have waited a while, or when the run reads or replaces that target
  // again. Meanwhile the target is the earlier file. Without it (and on
  // hosts that cannot flush many files at once), each replace is flushed
  // and made as its output is committed.
  void hold_replaces();

  // The host path a name refers to: each existing component is matched
  // case-insensitively (an exact match wins, else the first in sorted order);
  // a component that matches nothing takes the spelling the user typed for
  // it (note_spellings), else it is kept as formed.
  std::string resolve(std::string_view name);

  // Keeps the cached listing of a path's directory in step with a change the
  // program made itself (public for the host's output handles).
  void forget(const std::string& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kit
