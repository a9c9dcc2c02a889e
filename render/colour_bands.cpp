#include "render/colour_bands.h"

#include <array>

#include "core/site_numbers.h"

namespace mandel16 {
namespace {

// The factors j/16 of the band bounds, j = 0 ... 16: 32-bit float constants,
// all of them exact, held widened for the products below.
constexpr std::array<double, 17> band_factors = [] {
  std::array<double, 17> factors{};
  for (int j = 0; j <= 16; ++j) factors[static_cast<std::size_t>(j)] = static_cast<float>(j) / 16;
  return factors;
}();

}  // namespace

BandBounds::BandBounds(float NMAX) {
  // Each bound is the product of the 32-bit NMAX and a factor of at most four
  // significant bits, so it is exact in extended precision and just as exact in
  // a double, where it is formed faster; it is compared with I unstored.
  const double limit = NMAX;
  for (std::size_t j = 0; j <= 16; ++j) bounds_[j] = limit * band_factors[j];
}

int BandBounds::band_containing(float I) const {
  // All sixteen bands are tested every time. They never overlap (for a
  // negative or zero NMAX no band holds any count), so the tests only choose
  // the band, without a branch each.
  int band = 0;
  for (std::size_t j = 1; j <= 16; ++j) {
    const bool above_lower = j == 1 || bounds_[j - 1] < I;
    const bool below_upper = bounds_[j] >= I;
    band = (above_lower & below_upper) ? static_cast<int>(j) : band;
  }
  return band;
}

int band_containing(float I, float NMAX) { return BandBounds(NMAX).band_containing(I); }

int colour_band(const PendingFailure& failure, float I, float NMAX) {
  // Every band test is a check point, but the tests only compare and no
  // failure arises among them: one pending before them is reported at the
  // first, the upper test of band 1.
  check_pending(failure, site::band_upper_test);
  return band_containing(I, NMAX);
}

}  // namespace mandel16
