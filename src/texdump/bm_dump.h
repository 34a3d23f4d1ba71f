// The naming of the member pictures of a multiple BM.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// i (0..255) in a field of two, a leading blank written as "0", cut to its
// first two characters: 0 gives "00", 7 "07", 42 "42", 123 "12".
std::string two_digits(unsigned i);

// The picture name of member i of a multiple BM: the directory of the
// output name, its base name cut to six characters, two_digits(i) and the
// extension (D:\OUT\ANIMATION gives D:\OUT\animat00.bmp). From member 100
// on the number is written whole and the base name cut shorter, so that
// every member keeps a name of its own of at most eight characters
// (anima100.bmp).
std::string member_picture_name(std::string_view output_name, unsigned i, std::string_view extension);

}  // namespace kit
