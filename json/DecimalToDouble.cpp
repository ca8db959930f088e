#include "json/DecimalToDouble.h"

#include <bit>
#include <optional>

#include "json/PowersOfFive.h"

namespace velmo_json {

namespace {

struct Product {
    uint64_t high;
    uint64_t low;
};

Product multiply(uint64_t a, uint64_t b) {
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
}

// Bits of the high product word below the 54 that hold the significand and its rounding bit
// (one more when the product's top bit is clear).
constexpr uint64_t kBelowRounding = 0x1FF;
constexpr int kStoredSignificandBits = 52;
constexpr int kLargestBiasedExponent = 2046;

// Small powers of ten are exact doubles.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPowerOfTen = 22;

// An operand below 2^53 and an exact power of ten make one correctly rounded operation.
std::optional<double> exactOperandsValue(uint64_t significand, int exponent) {
    if (significand > (uint64_t{1} << 53) || exponent < -kLargestExactPowerOfTen ||
        exponent > kLargestExactPowerOfTen) {
        return std::nullopt;
    }
    double value = static_cast<double>(significand);
    return exponent < 0 ? value / kExactPowersOfTen[-exponent]
                        : value * kExactPowersOfTen[exponent];
}

// The high 128 bits of significand * 5^exponent, both normalised to a top bit of one, computed
// from the high table word alone when the low word cannot carry into the bits that decide the
// result. The table rounds down by less than one unit, so the exact product lies in
// [computed, computed + significand) in units of the lowest bit; std::nullopt when adding that
// could still carry into the significand bits.
std::optional<Product> scaledProduct(uint64_t normalised, const PowerOfFive& power) {
    Product product = multiply(normalised, power.high);
    if ((product.high & kBelowRounding) != kBelowRounding ||
        product.low + normalised >= product.low) {
        return product;
    }
    Product correction = multiply(normalised, power.low);
    uint64_t middle = product.low + correction.high;
    product.high += middle < product.low;
    product.low = middle;
    bool mayCarry = middle == ~uint64_t{0} && (product.high & kBelowRounding) == kBelowRounding &&
                    correction.low + normalised < correction.low;
    return mayCarry ? std::nullopt : std::optional(product);
}

}  // namespace

bool decimalToDouble(uint64_t significand, int exponent, bool negative, double* value) {
    if (significand == 0) {
        *value = negative ? -0.0 : 0.0;
        return true;
    }
    if (auto exact = exactOperandsValue(significand, exponent)) {
        *value = negative ? -*exact : *exact;
        return true;
    }
    if (exponent < kSmallestPowerOfFive || exponent > kLargestPowerOfFive) {
        return false;
    }
    int leadingZeros = std::countl_zero(significand);
    auto product =
        scaledProduct(significand << leadingZeros,
                      kPowersOfFive[static_cast<size_t>(exponent - kSmallestPowerOfFive)]);
    if (!product) {
        return false;
    }
    int topBit = static_cast<int>(product->high >> 63);
    // 54 bits: the 53 of the result and the rounding bit.
    uint64_t bits = product->high >> (topBit + 9);
    // A rounding bit with nothing set below it may be an exact tie, which rounds to even: the
    // upward rounding below is right for it only when the result is odd.
    if (product->low == 0 && (product->high & kBelowRounding) == 0 && (bits & 3) == 1) {
        return false;
    }
    // floor(exponent * log2(10)) for every exponent in the table (the generator checks it).
    int floorLog2OfPowerOfTen = ((152170 + 65536) * exponent) >> 16;
    // The result is bits * 2^(floorLog2OfPowerOfTen + 10 + topBit - leadingZeros) before its
    // rounding bit is dropped, and the exponent bias of a 53-bit integer significand is 1075.
    int biasedExponent = floorLog2OfPowerOfTen + 1086 + topBit - leadingZeros;
    bits = (bits + 1) >> 1;
    if (bits >> (kStoredSignificandBits + 1) != 0) {
        bits >>= 1;
        ++biasedExponent;
    }
    if (biasedExponent < 1 || biasedExponent > kLargestBiasedExponent) {
        return false;
    }
    bits &= (uint64_t{1} << kStoredSignificandBits) - 1;
    bits |= static_cast<uint64_t>(biasedExponent) << kStoredSignificandBits;
    bits |= static_cast<uint64_t>(negative) << 63;
    *value = std::bit_cast<double>(bits);
    return true;
}

}  // namespace velmo_json
