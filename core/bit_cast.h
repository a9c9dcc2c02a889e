#pragma once

#include <type_traits>

namespace mandel16 {

// std::bit_cast, which the C++ library of the web page's compiler lacks: the
// same conversion, on the compiler's own builtin, for every build.
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
           std::is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept { return __builtin_bit_cast(To, from); }

}  // namespace mandel16
