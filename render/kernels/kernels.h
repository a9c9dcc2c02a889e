#pragma once

// Escape-time iteration of many cells at once, with exactly the results of the
// scan's one-cell-at-a-time iteration: the same count, the same number of key
// polls and the same overflow site, bit for bit.
//
// The scan's iteration, for a cell centre X, Y and the limit NMAX:
//   I = 1, X1 = Y1 = R = 0
//   while 4 > R and NMAX > I:
//     X2 = (X1*X1 - Y1*Y1) + X;  Y2 = (X1*2)*Y1 + Y;  R = X2*X2 + Y2*Y2
//     X1 = X2;  Y1 = Y2;  I = 1 + I;  poll a key
// with every operation in the 80-bit extended format and every assignment
// rounded once to its 32-bit float (X, Y are 64-bit). A store beyond the float
// range is the overflow failure, reported right after that store.
//
// A kernel advances every running cell by at most a budget of steps per call,
// so that a caller can look at the keyboard and the window between calls; it
// resumes a cell from where the previous call left it.

#include <cmath>
#include <cstdint>
#include <span>

#include "core/checked_arithmetic.h"
#include "core/site_numbers.h"

namespace mandel16::kernels {

enum class CellStatus : std::uint8_t {
  running,     // the budget ran out first: call again to go on
  finished,    // the iteration ended; `I` is the count, `steps` the scan's key polls
  overflowed,  // the step after `steps` steps failed at `failure_site`
  endless,     // z never escapes and NMAX exceeds every count: the scan polls
               // keys at this cell until Esc (`I` is 2^24, `steps` as far as it came)
};

// One cell: its centre, and its progress, carried from call to call. A fresh
// cell needs only X and Y.
struct EscapeCell {
  double X = 0, Y = 0;   // the cell centre
  float X1 = 0, Y1 = 0;  // z after `steps` steps
  float I = 1;           // the count: 1 + steps, at most 2^24
  CellStatus status = CellStatus::running;
  int failure_site = 0;  // site::after_x2, after_y2 or after_r when overflowed
  // The steps that the present call took before the cycle watch began to
  // compare (see LanePass), 0 between calls.
  std::uint32_t steps_before_compare = 0;
  std::uint64_t steps = 0;  // steps taken, or known to be taken: key polls the scan makes here
  // The cycle watch (Brent's method): z after `saved_at` steps; the next point
  // is saved after `saved_at` + `span` steps, the spans growing from save to
  // save. The first save comes late, so that cells that escape soon, or reach
  // a small limit, never stop for one (but see fresh_cell). Not a number,
  // which no z equals, while the watch does not compare z with a saved point:
  // before the first save, and while only the trap can settle the cell.
  float saved_X1 = __builtin_nanf(""), saved_Y1 = __builtin_nanf("");
  std::uint64_t saved_at = 0, span = 256;
};

// Whether c = X + iY may lie inside the main cardioid: q (q + X - 1/4) <
// Y^2 / 4 with q = (X - 1/4)^2 + Y^2, in a few products, with room for their
// rounding that may only let more through.
inline bool may_lie_in_main_cardioid(double X, double Y) {
  const double shifted = X - 0.25;
  const double q = shifted * shifted + Y * Y;
  return q * (q + shifted) < Y * Y * 0.25 + 0x1p-40;
}

// The first save of a cell inside the main cardioid, where no cell escapes
// and at a save the trap (see EscapeRun::watch_cycles) settles most cells
// within this many steps; the later saves come about when the trap is
// expected to hold, instead of after 768, 1792, 3840, ... steps.
inline constexpr std::uint64_t first_save_in_cardioid = 16;

// The cell at the centre X, Y before its first step, as the scan hands it to
// a kernel: its first save early inside the main cardioid. Counts and steps
// are those of any other first save.
inline EscapeCell fresh_cell(double X, double Y) {
  EscapeCell cell{.X = X, .Y = Y};
  if (may_lie_in_main_cardioid(X, Y)) cell.span = first_save_in_cardioid;
  return cell;
}

enum class Kernel : std::uint8_t {
  reference,  // the extended format, one cell at a time
  portable,   // double arithmetic in plain scalar code, 4 cells at a time (any processor)
  sse2,       // the same in SSE2 registers, 6 cells (any x86-64)
  avx2,       // the same in AVX2 registers, with fused multiply-adds, 8 cells
  avx512,     // the same in AVX-512 registers, 32 cells
  neon,       // the same in NEON registers, with fused multiply-adds, 12 cells (any aarch64)
};

// Every kernel, built on this processor or not (see kernel_available).
inline constexpr Kernel every_kernel[] = {Kernel::reference, Kernel::portable, Kernel::sse2,
                                          Kernel::avx2,      Kernel::avx512,   Kernel::neon};

// How a kernel forms each step. Both give the exact results; the vector kernels
// normally take a certified plain-double step and fall back to the emulation
// of the extended arithmetic where the plain step cannot prove its rounding.
enum class StepMethod : std::uint8_t { certified, emulated };

struct EscapeRun {
  float NMAX = 0;
  std::uint64_t step_budget = UINT64_MAX;  // at most this many more steps per cell
  // Settle a cell as soon as it is certain never to escape: z repeats exactly,
  // or lies where the iteration provably stays inside (see never_escapes).
  bool watch_cycles = true;
  StepMethod method = StepMethod::certified;
};

// Advances every running cell of `cells`. Finished, overflowed and endless
// cells are left alone.
void iterate_cells(Kernel kernel, std::span<EscapeCell> cells, const EscapeRun& run);

bool kernel_available(Kernel kernel);
Kernel fastest_kernel();
const char* kernel_name(Kernel kernel);

// The kernels need the floating-point environment that programs start with:
// round to nearest, no flush-to-zero, no denormals-are-zero, and on x86-64 the
// x87 unit at its full 64-bit precision.
bool arithmetic_environment_ready();

// The iteration step in the extended format: the arithmetic that every
// other kernel reproduces, and the one-cell-at-a-time scan takes. Each value is
// formed in extended precision and rounded once when stored as a 32-bit float.
struct ExtendedStep {
  float X2 = 0, Y2 = 0, R = 0;
  int failure_site = 0;  // the first store that overflowed; the values after it are left 0
};

inline ExtendedStep reference_step(float X1, float Y1, double X, double Y) {
  const auto fits_float = [](Extended value) { return fabs(value) < float_overflow_threshold; };
  ExtendedStep result;
  const Extended sum_x = (static_cast<Extended>(X1) * X1 - static_cast<Extended>(Y1) * Y1) + X;
  if (!fits_float(sum_x)) {
    result.failure_site = site::after_x2;
    return result;
  }
  result.X2 = static_cast<float>(sum_x);
  const Extended sum_y = (static_cast<Extended>(X1) * 2) * Y1 + Y;
  if (!fits_float(sum_y)) {
    result.failure_site = site::after_y2;
    return result;
  }
  result.Y2 = static_cast<float>(sum_y);
  const Extended sum_r =
      static_cast<Extended>(result.X2) * result.X2 + static_cast<Extended>(result.Y2) * result.Y2;
  if (!fits_float(sum_r)) {
    result.failure_site = site::after_r;
    return result;
  }
  result.R = static_cast<float>(sum_r);
  return result;
}

}  // namespace mandel16::kernels
