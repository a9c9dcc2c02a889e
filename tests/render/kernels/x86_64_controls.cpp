// x86-64: the SSE unit's MXCSR.

#include <xmmintrin.h>

#include "tests/render/kernels/floating_point_controls.h"

namespace mandel16::kernels {

namespace {
constexpr ControlBit bits[] = {{"flush to zero", 0x8000}, {"denormals are zero", 0x0040}};
}  // namespace

std::span<const ControlBit> breaking_control_bits() { return bits; }

void with_control_bit(const ControlBit& bit, const std::function<void()>& check) {
  const unsigned mxcsr = _mm_getcsr();
  // Or-ing keeps the caller's rounding mode and exception masks; MXCSR is per thread, so threads
  // already running do not see the bit.
  _mm_setcsr(mxcsr | static_cast<unsigned>(bit.mask));
  check();
  // Writing back the whole saved word also keeps a bit that was set beforehand.
  _mm_setcsr(mxcsr);
}

}  // namespace mandel16::kernels
