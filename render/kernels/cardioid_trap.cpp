#include "render/kernels/private/cardioid_trap.h"

#include <algorithm>
#include <cmath>

namespace mandel16::kernels {
namespace {

// The allowance for the double rounding of a quantity near 1, or of a product
// of a few such quantities.
constexpr double near_one_allowance = 0x1p-47;

double square(double a) { return a * a; }

// A point of the plane, or a complex number, in doubles.
struct Point {
  double x, y;
};

double squared_size(Point a) { return square(a.x) + square(a.y); }

// f(w) - w = w^2 + c - w, in the order that the error bound of (7) follows.
Point fixed_point_error(Point c, Point w) {
  return {(square(w.x) - square(w.y) + c.x) - w.x, (2 * w.x * w.y + c.y) - w.y};
}

// The attracting fixed point (1 - sqrt(1 - 4c)) / 2 as nearly as doubles give
// it cheaply. How near matters only to the proof's success, never to its
// soundness: the proof measures |f(w) - w| itself. Both parts of the root come
// from |1 - 4c| at once, so that their square roots overlap; the one that
// cancels is off by some 2^-26 at most, and only within about 2^-26 of the
// real axis, where that costs the proof a fraction of the rounding it allows
// for anyway.
[[gnu::always_inline]] inline Point attracting_fixed_point(Point c) {
  const Point a{1 - 4 * c.x, -4 * c.y};
  const double size = std::sqrt(squared_size(a));
  const double root_x = std::sqrt((size + a.x) / 2);
  const double root_y = std::copysign(std::sqrt((size - a.x) / 2), a.y);
  return {(1 - root_x) / 2, -root_y / 2};
}

// Steps (2) to (7) below for the disk around w that holds z. Inlined at both
// calls: called, it took z's parts through memory.
[[gnu::always_inline]] inline bool disk_traps(Point c, Point w, Point z) {
  const double c_size = std::fabs(c.x) + std::fabs(c.y);
  const double w_norm = squared_size(w);
  const double gap = 0.5 - 2 * w_norm - near_one_allowance;
  const double distance_squared = squared_size({z.x - w.x, z.y - w.y}) * (1 + near_one_allowance);
  // Also turns away z or w infinite or not a number.
  if (!(gap > 0) || !(c_size < 4) || !(distance_squared < square(gap))) return false;
  const double radius_squared = std::max(distance_squared, square(gap) / 4);
  const double largest = 0.75 - w_norm;
  const Point error = fixed_point_error(c, w);
  const double error_size = std::fabs(error.x) + std::fabs(error.y) + near_one_allowance;
  const double rounding = (2 * square(largest) + c_size) * 0x1p-23 + 0x1p-140;
  return square(gap) * radius_squared * (1 - near_one_allowance) >=
         square(radius_squared + error_size + rounding) * (1 + near_one_allowance);
}

// Whether 1/2 - 2|w|^2 at the attracting fixed point w may reach `gap`, in a
// few products: with a = 1 - 4c, |2w|^2 = 1 + |a| - 2 Re sqrt(a) and
// Re sqrt(a) = ((|a| + Re a) / 2)^(1/2), so it does where
//   (1/2 - gap) |a| >= k = 4|c|^2 - 1/4 + gap^2,
// that is k <= 0 or (1/2 - gap)^2 |a|^2 >= k^2, for a gap below 1/2. Its
// roundings may tip it either way where it is close.
[[gnu::always_inline]] inline bool gap_may_reach(Point c, double gap) {
  const double k = 4 * squared_size(c) - 0.25 + square(gap);
  return gap < 0.5 &&
         (k <= 0 || square(0.5 - gap) * squared_size({1 - 4 * c.x, -4 * c.y}) >= square(k));
}

// The square root of (9)'s bound below, by a line below it where
// |X| + |Y| <= 1.8: no gap smaller lets the trap hold, whatever z.
double least_gap_of_c(Point c) {
  return (1.97 + 1.27 * (std::fabs(c.x) + std::fabs(c.y))) * 0x1p-12;
}

}  // namespace

// For f(z) = z^2 + c and any point w, a step from z, |z - w| <= r, lands within
//   (1) |f(z) - w| <= |z - w| |z + w| + |f(w) - w| <= r (2|w| + r) + |f(w) - w|
// of w, and the rounded step within delta of f(z): one float rounding of X2
// and of Y2 (2^-24 relative, 2^-150 absolute among the subnormals) and the
// 64-bit roundings before them bound it by
//   (2) delta = (2 M^2 + |X| + |Y|) 2^-23.9 + 2^-149,   M = |w| + r >= |z|.
// So the disk is never left once
//   (3) r (1 - 2|w| - r) >= |f(w) - w| + delta,
// and R stays below 4 while M < 1.99. No square root is needed to show it:
//   (4) |w| <= 1/4 + |w|^2, as (|w| - 1/2)^2 >= 0, so the gap
//       g = 1/2 - 2|w|^2 is at most 1 - 2|w| and may take its place in (3);
//       then r < g, so M < 1/4 + |w|^2 + g = 3/4 - |w|^2.
//   (5) With r^2 = max(|z - w|^2, g^2 / 4), r (g - r) >= E > 0 is
//       g r >= r^2 + E, or, both sides being positive, g^2 r^2 >= (r^2 + E)^2,
//       which also gives r < g.
// Everything is evaluated in double with room for its rounding: 2^-23 for
// delta, and allowances of 2^-47 and more for the quantities below 4 and
// their products, whose double errors are about 2^-52:
//   (6) |w|^2 and |z - w|^2 are sums of positive squares, each within a
//       factor 1 +- 2^-50 of its value or, underflowing, far below g^2 / 4:
//       a gap that rounds above 0 is at least 2^-54;
//   (7) where g > 0, |Re w|, |Im w| < 1/2, and with |X| + |Y| < 4 each part of
//       f(w) - w is within 2^-49 of its value.
// w may be any point: the proof measures how near it comes to a fixed point.
// The trap tries z itself first, near enough by the first save deep inside
// the main cardioid, and then the attracting fixed point.
//
// A screen turns away most of the rest before any square root. Where (3)
// holds, g is about 1/2 - 2|w|^2 at the exact fixed point w (attracting where
// |2w| < 1, inside the main cardioid), and
//   (8) |f(z) - z| = |z - w| |z - (1 - w)| < g (g + |1 - 2w|) <= 2g,
//   (9) g^2 / 4 > delta >= (1/2 + |X| + |Y|) 2^-23, as the M of (4) is
//       above 1/2.
// The screen only turns cells away; at worst it delays a proof.
bool never_escapes(double X, double Y, float X1, float Y1) {
  const Point c{X, Y}, z{X1, Y1};
  const Point step = fixed_point_error(c, z);
  const double least_gap =
      std::max(least_gap_of_c(c), std::max(std::fabs(step.x), std::fabs(step.y)) / 2);
  if (!gap_may_reach(c, least_gap)) return false;
  return disk_traps(c, z, z) || disk_traps(c, attracting_fixed_point(c), z);
}

bool nears_fixed_point_fast(double X, double Y) { return gap_may_reach({X, Y}, 0x1p-6); }

// z - w shrinks by about |2w| a step near the attracting fixed point w, and
// the trap holds about once |z - w| is below the gap g = 1/2 - 2|w|^2.
std::uint64_t expected_steps_to_trap(double X, double Y, float X1, float Y1) {
  const Point c{X, Y};
  if (!gap_may_reach(c, least_gap_of_c(c))) return never_trapped;
  const Point w = attracting_fixed_point(c);
  const double w_norm = squared_size(w);
  const double gap = 0.5 - 2 * w_norm;
  const double shrink_per_step = -0.5 * std::log(4 * w_norm);
  const double distance = std::sqrt(squared_size({X1 - w.x, Y1 - w.y}));
  if (!(gap > 0) || !(shrink_per_step > 0)) return never_trapped;
  if (!(distance > gap)) return 0;
  const double steps = std::log(distance / gap) / shrink_per_step;
  return steps < 0x1p62 ? static_cast<std::uint64_t>(steps) : never_trapped;
}

}  // namespace mandel16::kernels
