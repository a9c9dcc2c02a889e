// The own extended type on every machine: the results of a fixed sequence of
// operations and conversions on the adversarial operands, folded into one
// digest, must give the digest that the x87 unit gives for the same sequence.
// Where long double is the x87 format the test works that digest out from the
// hardware too, so the constant below is checked wherever that can be done.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/soft_extended.h"
#include "tests/core/extended_operands.h"

namespace mandel16 {
namespace {

constexpr long pairs = 300000;
constexpr std::uint64_t x87_digest = 0x406c63515b314689;

// Folds 64-bit words into a digest (FNV-1a over words).
struct Digest {
  std::uint64_t value = 14695981039346656037u;
  void add(std::uint64_t word) { value = (value ^ word) * 1099511628211u; }
};

// The ten bytes of a value as two words; all NaNs alike.
void add_value(Digest& digest, bool nan, std::uint64_t significand, std::uint16_t sign_exponent) {
  if (nan) {
    digest.add(0x7fff);
    return;
  }
  digest.add(significand);
  digest.add(sign_exponent);
}

void add_value(Digest& digest, SoftExtended x) {
  add_value(digest, x.is_nan(), x.significand(),
            static_cast<std::uint16_t>((x.negative() ? 0x8000 : 0) | x.biased_exponent()));
}

void add_float(Digest& digest, double d) {
  digest.add(std::isnan(d) ? 1 : std::bit_cast<std::uint64_t>(d));
}

// The same sequence for either type: `make` turns an operand into the type,
// `add` folds a result of the type into the digest.
template <typename Number, typename Make, typename Add>
std::uint64_t digest_of_sequence(Make make, Add add) {
  using std::fabs, std::isfinite, std::isnan,
      std::nearbyint;  // for long double; the own type's by lookup
  test::Operands operands(21);
  Digest digest;
  for (long i = 0; i < pairs; ++i) {
    const SoftExtended first = operands.any();
    const SoftExtended second = operands.partner(first);
    const Number a = make(first);
    const Number b = make(second);
    add(digest, a + b);
    add(digest, a - b);
    add(digest, a * b);
    add(digest, a / b);
    add(digest, nearbyint(a));
    add_float(digest, static_cast<double>(a));
    add_float(digest, static_cast<float>(a));
    digest.add((a < b ? 1 : 0) | (a == b ? 2 : 0) | (a > b ? 4 : 0));
    if (isfinite(a) && fabs(a) < Number(0x1p62))
      digest.add(static_cast<std::uint64_t>(static_cast<std::int64_t>(a)));
    add(digest, Number(static_cast<std::int64_t>(second.significand())));
    add(digest, Number(std::bit_cast<double>(first.significand())));
  }
  return digest.value;
}

TEST(SoftExtendedDigest, OwnTypeGivesTheResultsOfTheX87Unit) {
  const std::uint64_t own = digest_of_sequence<SoftExtended>([](SoftExtended x) { return x; },
                                                             [](Digest& digest, SoftExtended x) {
                                                               add_value(digest, x);
                                                             });
  EXPECT_EQ(own, x87_digest) << std::hex << own;
}

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
TEST(SoftExtendedDigest, DigestIsTheX87UnitsOwn) {
  const auto to_native = [](SoftExtended x) {
    long double result = 0;
    const std::uint64_t significand = x.significand();
    const auto sign_exponent =
        static_cast<std::uint16_t>((x.negative() ? 0x8000 : 0) | x.biased_exponent());
    std::memcpy(&result, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&result) + 8, &sign_exponent, 2);
    return result;
  };
  const auto add_native = [](Digest& digest, long double x) {
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;
    std::memcpy(&significand, &x, 8);
    std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
    add_value(digest, std::isnan(x), significand, sign_exponent);
  };
  const std::uint64_t hardware = digest_of_sequence<long double>(to_native, add_native);
  EXPECT_EQ(hardware, x87_digest) << std::hex << hardware;
}
#endif

}  // namespace
}  // namespace mandel16
