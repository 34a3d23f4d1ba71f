// Compiles arbitrary text as the lines of a FILM command in a makefile. A
// film it writes must read whole and come back the same through its text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "film_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string makefile = "FILM X.FLM\r\n";
  makefile.append(reinterpret_cast<const char*>(data), size);
  film_fuzz::Compiled compiled = film_fuzz::compile(makefile);
  if (compiled.film && film_fuzz::alone(compiled)) film_fuzz::settle(*compiled.film);
  return 0;
}
