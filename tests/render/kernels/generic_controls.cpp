// Any other processor: only the C library's rounding mode, tested directly.

#include "tests/render/kernels/floating_point_controls.h"

namespace mandel16::kernels {

std::span<const ControlBit> breaking_control_bits() { return {}; }

void with_control_bit(const ControlBit&, const std::function<void()>& check) { check(); }

}  // namespace mandel16::kernels
