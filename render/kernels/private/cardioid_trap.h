#pragma once

// The proof that settles a cell inside the main cardioid without waiting for
// its orbit to repeat exactly.

namespace mandel16::kernels {

// Whether z lies in a disk about the attracting fixed point of z^2 + c (or z
// itself) that the iteration, roundings and all, never leaves, and in which R
// stays below 4.
bool never_escapes(double X, double Y, float X1, float Y1);

}  // namespace mandel16::kernels
