#pragma once

// The proof that settles a cell inside the main cardioid without waiting for
// its orbit to repeat exactly.

#include <cstdint>

namespace mandel16::kernels {

// Whether z lies in a disk about the attracting fixed point of z^2 + c (or z
// itself) that the iteration, roundings and all, never leaves, and in which R
// stays below 4.
bool never_escapes(double X, double Y, float X1, float Y1);

// Whether c = X + iY lies well inside the main cardioid, where z nears the
// fixed point by a factor below 1 - 2^-6 a step, and the trap holds within
// a few hundred steps of a start at 0 (the gap at it is at least 2^-6).
bool nears_fixed_point_fast(double X, double Y);

inline constexpr std::uint64_t never_trapped = UINT64_MAX;

// About how many more steps z takes before never_escapes holds, or
// never_trapped where it holds for no z at this c. Only a guess: for when to
// try the trap again.
std::uint64_t expected_steps_to_trap(double X, double Y, float X1, float Y1);

}  // namespace mandel16::kernels
