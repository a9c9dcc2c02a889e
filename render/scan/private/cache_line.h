#pragma once

#include <cstddef>

namespace mandel16 {

// The unit in which the cores take memory from one another's caches: data
// that one thread stores into and others read all the time lies on a line of
// its own.
inline constexpr std::size_t cache_line = 64;

}  // namespace mandel16
