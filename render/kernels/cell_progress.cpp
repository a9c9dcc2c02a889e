#include "render/kernels/cell_progress.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace mandel16::kernels {

namespace {
// 2^24 + 1 rounds back to 2^24 as a float: the count never grows past it.
constexpr float largest_count = 16777216.0f;
}  // namespace

RunLimits run_limits(const EscapeRun& run) {
  RunLimits limits;
  limits.NMAX = run.NMAX;
  limits.step_budget = run.step_budget;
  limits.watch_cycles = run.watch_cycles;
  // The loop goes on while NMAX > I with I = 1 + steps: it stops at the first
  // whole count not below NMAX (also for a NaN limit, which no count is below).
  if (!(run.NMAX > 1.0f))
    limits.step_limit = 0;
  else if (run.NMAX > largest_count)
    limits.step_limit = no_step_limit;
  else
    limits.step_limit = static_cast<std::uint64_t>(std::ceil(run.NMAX)) - 1;
  return limits;
}

std::uint64_t budget_end(const RunLimits& limits, std::uint64_t steps) {
  return limits.step_budget > UINT64_MAX - steps ? UINT64_MAX : steps + limits.step_budget;
}

std::uint64_t steps_to_next_event(const EscapeCell& cell, const RunLimits& limits,
                                  std::uint64_t end_of_budget) {
  std::uint64_t steps = std::min(limits.step_limit, end_of_budget) - cell.steps;
  if (limits.watch_cycles) steps = std::min(steps, cell.saved_at + cell.span - cell.steps);
  return steps;
}

bool pass_event(EscapeCell& cell, const RunLimits& limits, std::uint64_t end_of_budget) {
  if (cell.steps == limits.step_limit) {
    cell.status = CellStatus::finished;
    cell.I = count_after(cell.steps);
    return false;
  }
  cell.I = count_after(cell.steps);
  if (limits.watch_cycles && cell.steps == cell.saved_at + cell.span && !pass_cycle_watch_save(cell, limits))
    return false;
  return cell.steps != end_of_budget;
}

bool pass_cycle_watch_save(EscapeCell& cell, const RunLimits& limits) {
  cell.saved_X1 = cell.X1;
  cell.saved_Y1 = cell.Y1;
  cell.saved_at = cell.steps;
  cell.span *= 2;
  if (!never_escapes(cell.X, cell.Y, cell.X1, cell.Y1)) return true;
  finish_cycling(cell, limits);
  return false;
}

// For f(z) = z^2 + c and its fixed point w = (1 - sqrt(1 - 4c)) / 2, attracting
// where |2w| < 1: a step from z, |z - w| <= r, lands within
//   |f(z) - w| <= |z - w| |z + w| + |f(w) - w| <= r (2|w| + r) + |f(w) - w|
// of w, and the rounded step within delta of f(z): one float rounding of X2
// and of Y2 (2^-24 relative, 2^-150 absolute among the subnormals) and the
// 64-bit roundings before them bound it by
//   delta = (2 M^2 + |X| + |Y|) 2^-23.9 + 2^-149,   M = |w| + r >= |z|.
// So the disk is never left once r (1 - 2|w| - r) >= |f(w) - w| + delta, and R
// stays below 4 while M < 1.99. Everything here is evaluated in double with
// room for its rounding: 2^-23 for delta, and allowances of 2^-47 and more
// for the quantities near 1, whose double errors are about 2^-52.
//
// The disk exists only where |2w| < 1, inside the main cardioid, which
// q (q + X - 1/4) < Y^2 / 4 with q = (X - 1/4)^2 + Y^2 tells in a few
// products: centres outside it (with room for the rounding of the test, which
// may only let more through) are turned away before the square root.
bool never_escapes(double X, double Y, float X1, float Y1) {
  const double shifted = X - 0.25;
  const double q = shifted * shifted + Y * Y;
  if (!(q * (q + shifted) < Y * Y * 0.25 + 0x1p-40)) return false;
  const std::complex<double> c(X, Y), z(X1, Y1);
  const std::complex<double> w = (1.0 - std::sqrt(1.0 - 4.0 * c)) / 2.0;
  const double w_size = std::abs(w);
  const double contraction_gap = 1 - 2 * w_size - 0x1p-47;
  if (!(contraction_gap > 0) || !(std::abs(c) < 4)) return false;
  const double distance = std::abs(z - w) * (1 + 0x1p-47);
  const double radius = std::max(distance, contraction_gap / 2);
  const double largest = w_size + radius;
  if (!(radius < contraction_gap) || !(largest < 1.99)) return false;
  const double fixed_point_error = std::abs(w * w + c - w) + 0x1p-47;
  const double rounding = (2 * largest * largest + std::fabs(X) + std::fabs(Y)) * 0x1p-23 + 0x1p-140;
  return radius * (contraction_gap - radius) * (1 - 0x1p-47) >= (fixed_point_error + rounding) * (1 + 0x1p-47);
}

float count_after(std::uint64_t steps) {
  return steps >= static_cast<std::uint64_t>(largest_count) ? largest_count
                                                            : static_cast<float>(steps + 1);
}

void finish_escaped(EscapeCell& cell) {
  cell.status = CellStatus::finished;
  cell.I = count_after(cell.steps);
}

void finish_overflowed(EscapeCell& cell, int site) {
  cell.status = CellStatus::overflowed;
  cell.failure_site = site;
  cell.I = count_after(cell.steps);
}

void finish_cycling(EscapeCell& cell, const RunLimits& limits) {
  if (limits.step_limit == no_step_limit) {
    cell.status = CellStatus::endless;
    cell.I = largest_count;
    return;
  }
  cell.status = CellStatus::finished;
  cell.steps = limits.step_limit;
  cell.I = count_after(cell.steps);
}

}  // namespace mandel16::kernels
