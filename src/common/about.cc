#include "common/about.h"

#ifndef KIT_VERSION
#error "the build passes the kit's version as KIT_VERSION"
#endif

namespace kit {

std::string_view kit_version() { return KIT_VERSION; }

std::optional<int> answer_help_or_version(const std::vector<std::string>& args, std::string_view program,
                                          Console& console, const std::function<void()>& write_usage) {
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--help") {
    write_usage();
    return 0;
  }
  if (args[0] == "--version") {
    console.line(std::string(program) + " (texkit) " + std::string(kit_version()));
    return 0;
  }
  return std::nullopt;
}

}  // namespace kit
