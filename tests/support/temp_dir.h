// A scratch directory for end-to-end tests, removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kit::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::vector<unsigned char>& data) const;
  void write(const std::string& name, const std::string& text) const;
  std::vector<unsigned char> read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Runs the test body's file operations from inside a directory.
class ChangeDir {
 public:
  explicit ChangeDir(const std::filesystem::path& dir);
  ~ChangeDir();

 private:
  std::filesystem::path old_;
};

}  // namespace kit::testing
