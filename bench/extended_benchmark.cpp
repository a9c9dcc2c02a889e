// The own extended type against the x87 unit: one escape step (z <- z^2 + c
// formed in extended precision and stored as floats), one addition, one
// multiplication and one division; and the own decimal conversion against the
// C library's strtod on the same numbers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/decimal_conversion.h"
#include "core/soft_extended.h"

namespace mandel16 {
namespace {

template <typename Number>
void escape_step(benchmark::State& state) {
  // A point inside the set, so the orbit neither escapes nor settles at once.
  const double X = -0.1234567890123, Y = 0.6543210987654;
  float X1 = 0, Y1 = 0, R = 0;
  for (auto _ : state) {
    const float X2 =
        static_cast<float>(static_cast<Number>(X1) * X1 - static_cast<Number>(Y1) * Y1 + X);
    const float Y2 = static_cast<float>(static_cast<Number>(X1) * 2 * Y1 + Y);
    R = static_cast<float>(static_cast<Number>(X2) * X2 + static_cast<Number>(Y2) * Y2);
    X1 = X2;
    Y1 = Y2;
    benchmark::DoNotOptimize(R);
  }
}
BENCHMARK(escape_step<long double>)->Name("escape_step/x87");
BENCHMARK(escape_step<SoftExtended>)->Name("escape_step/own");

// Operands of every magnitude the program meets, from doubles.
template <typename Number>
std::vector<Number> operands() {
  std::mt19937_64 engine(1);
  std::uniform_real_distribution<double> mantissa(1, 2);
  std::vector<Number> values;
  for (int i = 0; i < 1024; ++i)
    values.push_back(
        static_cast<Number>(std::ldexp(mantissa(engine), static_cast<int>(engine() % 200) - 100)));
  return values;
}

template <typename Number, typename Operation>
void binary_operation(benchmark::State& state, Operation operation) {
  const std::vector<Number> values = operands<Number>();
  std::size_t i = 0;
  for (auto _ : state) {
    Number result = operation(values[i], values[i + 1]);
    benchmark::DoNotOptimize(result);
    i = (i + 1) % (values.size() - 1);
  }
}

template <typename Number>
void add(benchmark::State& state) {
  binary_operation<Number>(state, [](Number a, Number b) { return a + b; });
}
template <typename Number>
void multiply(benchmark::State& state) {
  binary_operation<Number>(state, [](Number a, Number b) { return a * b; });
}
template <typename Number>
void divide(benchmark::State& state) {
  binary_operation<Number>(state, [](Number a, Number b) { return a / b; });
}
BENCHMARK(add<long double>)->Name("add/x87");
BENCHMARK(add<SoftExtended>)->Name("add/own");
BENCHMARK(multiply<long double>)->Name("multiply/x87");
BENCHMARK(multiply<SoftExtended>)->Name("multiply/own");
BENCHMARK(divide<long double>)->Name("divide/x87");
BENCHMARK(divide<SoftExtended>)->Name("divide/own");

// Typed numbers as the parser hands them on: a short one (both parts exact
// doubles), the 18-digit one next to a double's midpoint, and a tiny one that
// needs the long division.
struct TypedNumber {
  const char* text;
  DecimalNumber number;
};
const TypedNumber typed_numbers[] = {
    {"-1.5", {true, 15, -1}},
    {"1.00000000000003475", {false, 100000000000003475, -17}},
    {"1.23456789012345678E-300", {false, 123456789012345678, -317}},
};

void parse_own(benchmark::State& state) {
  const TypedNumber& typed = typed_numbers[state.range(0)];
  state.SetLabel(typed.text);
  for (auto _ : state) {
    DecimalNumber number = typed.number;
    benchmark::DoNotOptimize(number);
    benchmark::DoNotOptimize(nearest_double(number));
  }
}
void parse_strtod(benchmark::State& state) {
  const TypedNumber& typed = typed_numbers[state.range(0)];
  state.SetLabel(typed.text);
  for (auto _ : state) {
    const char* text = typed.text;
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(std::strtod(text, nullptr));
  }
}
BENCHMARK(parse_own)->Name("parse_double/own")->DenseRange(0, 2);
BENCHMARK(parse_strtod)->Name("parse_double/strtod")->DenseRange(0, 2);

}  // namespace
}  // namespace mandel16
