// The viewer's keys: a key press as the PC keyboard gives it (a scan code and
// the character it types), the keys the viewer acts on, and the one table of
// the keyboard's keys from which every screen makes its key presses. A screen
// only says which key of the keyboard its host reported and which modifiers
// were held; the codes come from here, the same on every host.
#pragma once

#include <cstdint>

namespace kit {

// One key press: the keyboard's scan code and the character it types (0 for
// keys that type none).
struct Key {
  uint8_t scan = 0;
  uint8_t character = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// The scan codes and character codes the viewer acts on.
namespace keys {
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;

inline constexpr uint8_t kEscChar = 27;
inline constexpr uint8_t kSpaceChar = 32;
inline constexpr uint8_t kEnterChar = 13;
inline constexpr uint8_t kCtrlCChar = 3;

// Whole keys as the keyboard delivers them (grey cursor keys type nothing).
inline constexpr Key kHomeKey{kHome, 0};
inline constexpr Key kUpKey{kUp, 0};
inline constexpr Key kPageUpKey{kPageUp, 0};
inline constexpr Key kLeftKey{kLeft, 0};
inline constexpr Key kRightKey{kRight, 0};
inline constexpr Key kEndKey{kEnd, 0};
inline constexpr Key kDownKey{kDown, 0};
inline constexpr Key kPageDownKey{kPageDown, 0};
inline constexpr Key kEsc{1, kEscChar};
inline constexpr Key kEnter{28, kEnterChar};
inline constexpr Key kSpace{57, kSpaceChar};
inline constexpr Key kCtrlC{46, kCtrlCChar};
}  // namespace keys

// The keys of the PC keyboard that the screens tell apart. The letters, the
// digits and the keypad's digits are runs: letter_a + n is the n-th letter.
enum class PcKey : uint8_t {
  letter_a,
  letter_z = letter_a + 25,
  digit_1,  // the top row: 1 to 9, then 0, as they lie on the keyboard
  digit_0 = digit_1 + 9,
  pad_0,  // the keypad's 0 to 9
  pad_9 = pad_0 + 9,
  pad_period,
  pad_minus,
  pad_plus,
  home,  // the grey keys beside the keypad
  up,
  page_up,
  left,
  right,
  end,
  down,
  page_down,
  escape,
  enter,  // either Enter key
  space,
  tab,
  backspace,
  // A modifier alone, or a key that is none of the PC's here: both codes 0,
  // and the viewer waits on.
  none,
};

// The letter key of 'A' + n, the digit key of the top row or of the keypad
// showing `digit`.
constexpr PcKey letter_key(int n) { return PcKey(int(PcKey::letter_a) + n); }
constexpr PcKey digit_key(int digit) { return digit == 0 ? PcKey::digit_0 : PcKey(int(PcKey::digit_1) + digit - 1); }
constexpr PcKey pad_key(int digit) { return PcKey(int(PcKey::pad_0) + digit); }

// The modifiers held or locked with a key.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// The scan code and character of a key of the table. The keypad's keys
// always give their scan codes, so they move the window whether or not Num
// Lock is on; their digits are typed only with it on. A letter with Ctrl
// types its control character (Ctrl+C types 3).
Key pc_key(PcKey key, KeyModifiers held);

// A key the table does not list: no scan code, and the character it types
// when that is a plain printable one other than the space and Ctrl is not
// held; else nothing the viewer acts on.
Key unlisted_key(uint32_t character, KeyModifiers held);

}  // namespace kit
