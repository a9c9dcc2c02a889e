#pragma once

#include <string>
#include <vector>

#include "tools/replay/scripted_program.h"

namespace mandel16 {

// Key presses for a typed string: each byte is the character code, and "\r" is Enter.
std::vector<Key> typed(const std::string& text);

}  // namespace mandel16
