#include <dlfcn.h>

#include "common/library.h"

namespace kit {

namespace {

class DlLibrary : public HostLibrary {
 public:
  explicit DlLibrary(void* handle) : handle_(handle) {}
  // The library stays loaded until the process ends: a window library, for
  // one, and the display libraries it pulls in register handlers that run at
  // exit, which must not find their code unloaded.
  ~DlLibrary() override = default;
  void* symbol(const char* name) const override { return ::dlsym(handle_, name); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<HostLibrary> load_host_library(const char* file_name) {
  void* handle = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return std::make_unique<DlLibrary>(handle);
}

}  // namespace kit
