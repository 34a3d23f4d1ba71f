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
  virtual bool exists(std::string_view name) = 0;
  virtual bool is_directory(std::string_view name) = 0;
  // Creates a directory (parents must exist); true when it exists afterwards.
  virtual bool make_directory(std::string_view name) = 0;
  // Where an output of this name would land.
  virtual OutputPlace output_place(std::string_view name) = 0;
  // Remembers the case in which the user typed the names in `text` (a
  // command line or makefile line, before it was upper-cased): a file or
  // directory created under one of those names in upper case takes the
  // spelling the user typed, unless an entry of that name exists already.
  virtual void note_spellings(std::string_view text) { (void)text; }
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
class RealFileSystem : public FileSystem {
 public:
  RealFileSystem();
  ~RealFileSystem() override;
  std::unique_ptr<FileHandle> open_read(std::string_view name) override;
  std::unique_ptr<FileHandle> create(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool exists(std::string_view name) override;
  bool is_directory(std::string_view name) override;
  bool make_directory(std::string_view name) override;
  OutputPlace output_place(std::string_view name) override;
  void note_spellings(std::string_view text) override;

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
