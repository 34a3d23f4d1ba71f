#include "texdump/texdump.h"

namespace kit {

void TexdumpContext::makefile_line(std::string_view text) {
  write_block(makefile, text.data(), text.size());
  write_block(makefile, "\r\n", 2);
}

}  // namespace kit
