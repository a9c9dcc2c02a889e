// aarch64: the FPCR register.

#include <cstdint>

#include "tests/render/kernels/floating_point_controls.h"

namespace mandel16::kernels {

namespace {
constexpr ControlBit bits[] = {{"flush to zero", std::uint64_t{1} << 24}};

std::uint64_t read_fpcr() {
  std::uint64_t fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
}

void write_fpcr(std::uint64_t fpcr) { asm volatile("msr fpcr, %0" : : "r"(fpcr)); }
}  // namespace

std::span<const ControlBit> breaking_control_bits() { return bits; }

void with_control_bit(const ControlBit& bit, const std::function<void()>& check) {
  const std::uint64_t fpcr = read_fpcr();
  // Or-ing keeps the rounding mode and the other controls, so only this bit can change the check's
  // outcome.
  write_fpcr(fpcr | bit.mask);
  check();
  // The whole saved value goes back, so a bit that was already set stays set.
  write_fpcr(fpcr);
}

}  // namespace mandel16::kernels
