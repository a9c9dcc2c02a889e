#pragma once

#include <array>

#include "render/plot_parameters.h"
#include "screen/machine.h"
#include "screen/text.h"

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

// Paints the cell at (X, Y), PA wide and PB high, in the colour of the band into
// which its count I falls. A count above NMAX falls into no band and leaves the
// cell as the screen showed it.
void colour_cell(Machine& m, double X, double Y, double PA, double PB, float I,
                 const PlotParameters& p);

// LINEPOINT "P" paints the one pixel at the cell centre; every other answer fills
// the cell's box.
void paint_cell(Machine& m, double X, double Y, double PA, double PB, int colour,
                const Text& LINEPOINT);

}  // namespace mandel16
