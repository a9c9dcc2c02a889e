/*
 * Makes one key per byte, read as unsigned so codes above 127 stay positive.
 */
#include "tests/support/typed_keys.h"

namespace mandel16::test_support {

std::vector<Key> typed(const std::string& text) {
  std::vector<Key> keys;
  for (unsigned char c : text) keys.push_back(Key{c, 0});
  return keys;
}

}  // namespace mandel16::test_support
