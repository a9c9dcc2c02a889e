#pragma once

#include <array>

#include "core/failure.h"

namespace mandel16 {

// The palette index of each of the sixteen bands, band 1 first. Band j holds the
// counts above NMAX * (j - 1)/16 and at most NMAX * j/16; band 1 has no lower
// bound. Every colour of the palette belongs to exactly one band.
inline constexpr std::array<int, 16> band_palette_index = {5,  13, 1, 9, 2, 10, 15, 14,
                                                           11, 3,  7, 8, 6, 12, 4,  0};

// The bounds NMAX * j/16 of the bands for one limit NMAX, j = 0 ... 16.
class BandBounds {
 public:
  explicit BandBounds(float NMAX);
  // The band (1 to 16) into which the count I falls, or 0 when it falls into
  // none (a count above NMAX).
  int band_containing(float I) const;

 private:
  std::array<double, 17> bounds_;
};

// The band into which the count I falls for the limit NMAX (see BandBounds).
int band_containing(float I, float NMAX);

// The band of the count I as the picture chooses it: each band test is a
// check point.
int colour_band(const PendingFailure& failure, float I, float NMAX);

}  // namespace mandel16
