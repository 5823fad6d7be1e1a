#pragma once
#include <cfenv>
#include <cmath>

namespace kv {

// Sizes in floating point become pixels by rounding to the nearest integer, halves to the even
// neighbour (2.5 -> 2, 3.5 -> 4), whatever rounding mode the process is in.
inline long long roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    long long result = static_cast<long long>(floor);
    if (diff > 0.5 || (diff == 0.5 && (result % 2 != 0)))
        ++result;
    return result;
}

// Integer division truncated toward zero (-3 div 2 = -1), as the layout rules use it.
constexpr int divTrunc(int a, int b) { return a / b; }

} // namespace kv
