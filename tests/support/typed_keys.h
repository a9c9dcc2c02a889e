#pragma once

#include <string>
#include <vector>

#include "core/key.h"

namespace mandel16::test_support {

// Key presses for a typed string: each byte is the character code (scan code
// 0), so "\r" is Enter and "\033" Esc.
std::vector<Key> typed(const std::string& text);

}  // namespace mandel16::test_support
