// The two questions every program of the kit answers before it looks at its
// command line: "--help" (the usage text) and "--version".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace kit {

// The kit's version, as the build gives it (for example "0.1.0").
std::string_view kit_version();

// When `args` is exactly {"--help"}, writes the usage text through
// `write_usage`; when it is exactly {"--version"}, writes "<program>
// (texkit) <version>". Either way the result is the exit code, 0. For any
// other command line the result is empty and nothing is written, so a
// program goes on with its own reading of the arguments.
std::optional<int> answer_help_or_version(const std::vector<std::string>& args, std::string_view program,
                                          Console& console, const std::function<void()>& write_usage);

}  // namespace kit
