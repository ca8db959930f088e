#pragma once

// decimalToDouble: the correctly rounded double for a decimal with at most 19 significant digits,
// computed with a 128-bit multiplication by a truncated power of five. It answers only when the
// truncation provably cannot change the rounding; for the rare inputs near a halfway point, for
// results that would be subnormal or infinite and for exponents beyond the table it answers
// false, and the caller converts the text with std::from_chars instead. Pure function, safe on
// any thread.

#include <cstdint>

namespace velmo_json {

// Sets *value to the double nearest to (negative ? -1 : 1) * significand * 10^exponent, ties to
// even, and returns true; returns false, leaving *value alone, when that is not decided here.
// (An out parameter rather than std::optional: the optional is returned through memory.)
bool decimalToDouble(uint64_t significand, int exponent, bool negative, double* value);

}  // namespace velmo_json
