// Reads arbitrary bytes as a FILM file. When they read whole, their text is
// compiled, and a compiled film must come back the same through its text.
#include <cstddef>
#include <cstdint>

#include "film_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<std::string> text = film_fuzz::dump(film_fuzz::Bytes(data, data + size));
  if (!text) return 0;
  film_fuzz::Compiled compiled = film_fuzz::compile(*text);
  if (compiled.film && film_fuzz::alone(compiled)) film_fuzz::settle(*compiled.film);
  return 0;
}
