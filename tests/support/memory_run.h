// A run on the memory file system with its console kept: what a test of a
// layer below the programs needs to read and write files.
#pragma once

#include "common/console.h"
#include "common/run_context.h"
#include "support/memory_file_system.h"

namespace kit::testing {

struct MemoryRun {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt{console, fs};
};

}  // namespace kit::testing
