#pragma once

// The floating-point control bits of the processor the tests are built for
// that would break the kernels' arithmetic: one file per architecture.

#include <cstdint>
#include <functional>
#include <span>

namespace mandel16::kernels {

struct ControlBit {
  const char* name;
  std::uint64_t mask;  // in the architecture's control register
};

std::span<const ControlBit> breaking_control_bits();

// Runs `check` with the bit set in the control register, then restores it.
void with_control_bit(const ControlBit& bit, const std::function<void()>& check);

}  // namespace mandel16::kernels
