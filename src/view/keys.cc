#include "view/keys.h"

#include <array>
#include <cstddef>

namespace kit {

namespace {

// How a key of the table types its character.
enum class Typing : uint8_t {
  always,         // the character whatever is held
  with_num_lock,  // the keypad's digits and point: only with Num Lock on
  letter,         // lower case, upper case with Shift or Caps Lock (not both), a control character with Ctrl
};

struct PcCodes {
  uint8_t scan = 0;
  uint8_t character = 0;
  Typing typing = Typing::always;
};

constexpr size_t kKeyCount = size_t(PcKey::none) + 1;

// The PC keyboard's codes of every key in PcKey.
constexpr std::array<PcCodes, kKeyCount> make_table() {
  std::array<PcCodes, kKeyCount> t{};
  auto set = [&t](PcKey key, uint8_t scan, uint8_t character, Typing typing = Typing::always) {
    t[size_t(key)] = PcCodes{scan, character, typing};
  };
  constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int n = 0; n < 26; ++n) set(letter_key(n), kLetterScan[n], uint8_t('a' + n), Typing::letter);
  for (int d = 0; d <= 9; ++d) set(digit_key(d), d == 0 ? 11 : uint8_t(1 + d), uint8_t('0' + d));
  // The keypad's digits lie over the cursor keys they also are.
  constexpr uint8_t kPadScan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  for (int d = 0; d <= 9; ++d) set(pad_key(d), kPadScan[d], uint8_t('0' + d), Typing::with_num_lock);
  set(PcKey::pad_period, 83, '.', Typing::with_num_lock);
  set(PcKey::pad_minus, 74, '-');
  set(PcKey::pad_plus, 78, '+');
  set(PcKey::home, keys::kHome, 0);
  set(PcKey::up, keys::kUp, 0);
  set(PcKey::page_up, keys::kPageUp, 0);
  set(PcKey::left, keys::kLeft, 0);
  set(PcKey::right, keys::kRight, 0);
  set(PcKey::end, keys::kEnd, 0);
  set(PcKey::down, keys::kDown, 0);
  set(PcKey::page_down, keys::kPageDown, 0);
  set(PcKey::escape, keys::kEsc.scan, keys::kEsc.character);
  set(PcKey::enter, keys::kEnter.scan, keys::kEnter.character);
  set(PcKey::space, keys::kSpace.scan, keys::kSpace.character);
  set(PcKey::tab, 15, 9);
  set(PcKey::backspace, 14, 8);
  set(PcKey::none, 0, 0);
  return t;
}

constexpr std::array<PcCodes, kKeyCount> kTable = make_table();

}  // namespace

Key pc_key(PcKey key, KeyModifiers held) {
  if (size_t(key) >= kTable.size()) return Key{};
  const PcCodes& codes = kTable[size_t(key)];
  switch (codes.typing) {
    case Typing::always:
      return Key{codes.scan, codes.character};
    case Typing::with_num_lock:
      return Key{codes.scan, held.num_lock ? codes.character : uint8_t{0}};
    case Typing::letter: {
      const int letter = codes.character - 'a';
      if (held.ctrl) return Key{codes.scan, uint8_t(letter + 1)};
      const bool upper = held.shift != held.caps_lock;
      return Key{codes.scan, uint8_t((upper ? 'A' : 'a') + letter)};
    }
  }
  return Key{};
}

Key unlisted_key(uint32_t character, KeyModifiers held) {
  return Key{0, character > 32 && character < 127 && !held.ctrl ? uint8_t(character) : uint8_t{0}};
}

}  // namespace kit
