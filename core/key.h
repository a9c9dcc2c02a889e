#pragma once

#include <cstdint>
#include <deque>

namespace mandel16 {

// One key press: its code page 437 character code, and the PC scan code that
// tells apart the keys without a character (character code 0: F1 is 59,
// Left arrow 75, ...).
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

inline constexpr std::uint8_t key_backspace = 8;
inline constexpr std::uint8_t key_tab = 9;
inline constexpr std::uint8_t key_enter = 13;
inline constexpr std::uint8_t key_esc = 27;

// Key presses in the order they were made; filled by the platform, drained by
// the line editor and by the scan's key poll.
using KeyQueue = std::deque<Key>;

}  // namespace mandel16
