/*
 * Turns each byte into one key press whose second field is 0.
 */
#include "tests/scripted_program.h"

namespace mandel16 {

std::vector<Key> typed(const std::string& text) {
  std::vector<Key> keys;
  for (unsigned char c : text) keys.push_back(Key{c, 0});
  return keys;
}

}  // namespace mandel16
