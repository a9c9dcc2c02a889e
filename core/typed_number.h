#pragma once

// A number as the parser hands it on, and its assignment to a field. A typed
// decimal is stored as the float of the field's width nearest to its exact
// value, in one rounding; a value that the parser forms in binary (a radix form,
// the stand-in for the largest decimal exponents) is exact at either width.

#include <cfloat>
#include <variant>

#include "core/checked_arithmetic.h"
#include "core/decimal_conversion.h"
#include "core/failure.h"

namespace mandel16 {

using TypedNumber = std::variant<DecimalNumber, double>;

namespace detail {
// A decimal beyond the field's range: the overflow failure, and the field's
// largest finite value of the number's sign as the stand-in.
template <typename Float>
[[gnu::cold]] Float typed_out_of_range(PendingFailure& failure, bool negative, Float largest) {
  note_failure(failure, overflow);
  return negative ? -largest : largest;
}
}  // namespace detail

inline double store_typed_double(PendingFailure& failure, const TypedNumber& number) {
  if (const double* exact = std::get_if<double>(&number)) return *exact;
  const DecimalNumber& decimal = std::get<DecimalNumber>(number);
  if (const std::optional<double> nearest = nearest_double(decimal)) return *nearest;
  return detail::typed_out_of_range(failure, decimal.negative, DBL_MAX);
}

inline float store_typed_float(PendingFailure& failure, const TypedNumber& number) {
  if (const double* exact = std::get_if<double>(&number)) return store_float(failure, *exact);
  const DecimalNumber& decimal = std::get<DecimalNumber>(number);
  if (const std::optional<float> nearest = nearest_float(decimal)) return *nearest;
  return detail::typed_out_of_range(failure, decimal.negative, FLT_MAX);
}

}  // namespace mandel16
