// Libraries of the host loaded while the program runs, for parts that only
// some runs use: the picture viewer loads its window library when a picture
// is first shown, so that a conversion never pays for loading it. Each host
// has its own implementation (library_posix.cc, ...).
#pragma once

#include <memory>

namespace kit {

class HostLibrary {
 public:
  virtual ~HostLibrary() = default;
  // The address of the named function or object; null when the library has
  // none.
  virtual void* symbol(const char* name) const = 0;
};

// The shared library of that file name, found where the host looks for
// libraries; null when it cannot be loaded. It stays loaded until the
// process ends.
std::unique_ptr<HostLibrary> load_host_library(const char* file_name);

}  // namespace kit
