#include "platform/FloatToStr.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/Exception.h"

// A value m * 2^e is turned into decimal digits exactly: the integer part by division by 10^19,
// the fraction part, kept as a binary fraction of as many 64-bit limbs as it needs, by repeated
// multiplication by 10^19, each product's overflow being the next nineteen digits. Only the
// first sixteen significant digits are needed: a value is rounded up to fifteen digits exactly
// when its sixteenth digit is 5 or more (halfway rounds away from zero).

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u64 kChunk = 10'000'000'000'000'000'000ULL;  // 10^19: the most decimal digits a limb holds
constexpr int kChunkDigits = 19;
constexpr int kSignificant = 15;
// Enough limbs for the smallest and the largest extended values: 2^16384 and 2^-16445.
constexpr int kMaxLimbs = 16512 / 64;

static_assert(std::numeric_limits<long double>::digits <= 64, "a mantissa must fit in 64 bits");

std::string& Separator() {
  static std::string separator = ".";
  return separator;
}

// Two wide steps do the work: a 64 by 64 to 128-bit product and a 128 by 64-bit division by
// 10^19. They are written with 64-bit words alone, a product in 32-bit halves and the division
// as a multiplication by the reciprocal, so that 32-bit and 64-bit targets run the same code,
// and a check of it on one is a check of it on the other. On x86-64 it is as fast as the
// compiler's 128-bit integers with divq were for singles (bench/FloatToStrBench.cpp).
struct Wide {
  u64 high;
  u64 low;
};

constexpr u64 Product32(u32 a, u32 b) { return u64{a} * b; }

constexpr Wide MultiplyWide(u64 a, u64 b) {
  const u32 a0 = static_cast<u32>(a), a1 = static_cast<u32>(a >> 32);
  const u32 b0 = static_cast<u32>(b), b1 = static_cast<u32>(b >> 32);
  const u64 p00 = Product32(a0, b0), p01 = Product32(a0, b1), p10 = Product32(a1, b0), p11 = Product32(a1, b1);
  const u64 middle = (p00 >> 32) + static_cast<u32>(p01) + static_cast<u32>(p10);  // below 3 * 2^32
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | static_cast<u32>(p00)};
}
static_assert(MultiplyWide(kChunk, kChunk).high == 0x4b3b4ca85a86c47aULL &&
              MultiplyWide(kChunk, kChunk).low == 0x098a224000000000ULL);  // 10^38

// (high * 2^64 + low) / divisor for high < divisor, one bit at a time: only for constants.
constexpr u64 DivideByBits(u64 high, u64 low, u64 divisor) {
  u64 quotient = 0;
  for (int bit = 0; bit < 64; ++bit) {
    const bool overflow = (high >> 63) != 0;
    high = (high << 1) | (low >> 63);
    low <<= 1;
    quotient <<= 1;
    if (overflow || high >= divisor) {
      high -= divisor;
      quotient |= 1;
    }
  }
  return quotient;
}

// Division by 10^19 as a multiplication by its reciprocal (Moeller and Granlund, "Improved
// division by invariant integers", 2011): floor((2^128 - 1) / 10^19) - 2^64. 10^19 has its top
// bit set, as the method needs.
static_assert(kChunk >> 63 == 1);
constexpr u64 kChunkReciprocal = DivideByBits(~kChunk, ~u64{0}, kChunk);
static_assert(kChunkReciprocal == 0xd83c94fb6d2ac34aULL);

// The quotient and remainder of (high * 2^64 + low) / 10^19, for high < 10^19.
inline u64 DivideByChunk(u64 high, u64 low, u64& remainder) {
  Wide estimate = MultiplyWide(kChunkReciprocal, high);
  estimate.low += low;
  estimate.high += high + (estimate.low < low ? 1 : 0);
  u64 quotient = estimate.high + 1;
  remainder = low - quotient * kChunk;
  if (remainder > estimate.low) {  // the estimate was one too high
    --quotient;
    remainder += kChunk;
  }
  if (remainder >= kChunk) {  // one too low: rare
    ++quotient;
    remainder -= kChunk;
  }
  return quotient;
}

// limb * 10^19 + carry, as the new limb (the low word) and the next carry (the high word).
inline u64 MultiplyByChunk(u64 limb, u64& carry) {
  const Wide product = MultiplyWide(limb, kChunk);
  const u64 low = product.low + carry;
  carry = product.high + (low < carry ? 1 : 0);
  return low;
}

constexpr std::array<u64, 20> kPowersOfTen = [] {
  std::array<u64, 20> powers{};
  u64 power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

int DigitCount(u64 value) {
  // floor(log10(value)) is within one of bit length * log10(2).
  const int guess = ((64 - std::countl_zero(value | 1)) * 1233) >> 12;
  return guess + 1 - (value < kPowersOfTen[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// Writes exactly `count` digits of value, with leading zeros, ending just before `end`.
void WriteDigits(u64 value, char* end, int count) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (count >= 2) {
    const u64 pair = value % 100;
    value /= 100;
    end -= 2;
    std::memcpy(end, kPairs + 2 * pair, 2);
    count -= 2;
  }
  if (count == 1) *--end = static_cast<char>('0' + value % 10);
}

// The first sixteen significant digits of a value, as a number, and its decimal exponent: the
// value is 0.d1 d2 ... d16 ... * 10^exponent, d1 not zero.
struct LeadingDigits {
  u64 prefix = 0;  // d1 ... d<count>
  int count = 0;
  int exponent = 0;

  // Appends the digits of `chunk` written with `width` digits (leading zeros included), as far
  // as sixteen digits go.
  void Append(u64 chunk, int width) {
    const int take = std::min(width, kSignificant + 1 - count);
    if (take <= 0) return;
    prefix = prefix * kPowersOfTen[static_cast<std::size_t>(take)] +
             chunk / kPowersOfTen[static_cast<std::size_t>(width - take)];
    count += take;
  }
};

// Integer part m * 2^e, e >= 0, with more than 64 bits.
void WideIntegerDigits(u64 m, int e, LeadingDigits& out) {
  std::array<u64, kMaxLimbs> limbs;  // only the limbs in use are set: zeroing all would cost more than the rest
  const int word = e / 64;
  const int bit = e % 64;
  std::fill_n(limbs.begin(), word + 2, u64{0});
  limbs[static_cast<std::size_t>(word)] = m << bit;
  if (bit != 0) limbs[static_cast<std::size_t>(word) + 1] = m >> (64 - bit);
  int size = limbs[static_cast<std::size_t>(word) + 1] != 0 ? word + 2 : word + 1;

  // Dividing by 10^19 gives the chunks of nineteen digits from the lowest up; only the top few
  // are kept, the rest are only counted.
  std::array<u64, 3> top{};  // the three highest chunks seen so far, highest last
  int chunks = 0;
  while (size > 0) {
    u64 remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
      auto& limb = limbs[static_cast<std::size_t>(i)];
      limb = DivideByChunk(remainder, limb, remainder);
    }
    top[0] = top[1];
    top[1] = top[2];
    top[2] = remainder;
    ++chunks;
    while (size > 0 && limbs[static_cast<std::size_t>(size) - 1] == 0) --size;
  }
  const int lead = DigitCount(top[2]);
  out.Append(top[2], lead);
  for (int i = 1; i < 3 && i < chunks && out.count <= kSignificant; ++i) out.Append(top[static_cast<std::size_t>(2 - i)], kChunkDigits);
  out.exponent = lead + kChunkDigits * (chunks - 1);
}

// The fraction f / 2^k with f < 2^64, 0 < k: digits after the point, appended to `out` until it
// holds sixteen significant ones or the fraction ends.
void FractionDigits(u64 f, int k, LeadingDigits& out) {
  std::array<u64, kMaxLimbs> limbs;  // left-aligned: the value is limbs / 2^(64 * size)
  const int size = (k + 63) / 64;
  std::fill_n(limbs.begin(), size, u64{0});
  const int shift = 64 * size - k;
  limbs[0] = f << shift;
  if (shift != 0 && size > 1) limbs[1] = f >> (64 - shift);
  int lowest = limbs[0] != 0 ? 0 : 1;  // limbs below the lowest set bit stay zero throughout

  while (out.count < kSignificant + 1 && lowest < size) {
    u64 carry = 0;
    for (int i = lowest; i < size; ++i) {
      auto& limb = limbs[static_cast<std::size_t>(i)];
      limb = MultiplyByChunk(limb, carry);
    }
    while (lowest < size && limbs[static_cast<std::size_t>(lowest)] == 0) ++lowest;
    if (out.count > 0) {
      out.Append(carry, kChunkDigits);
    } else if (carry == 0) {
      out.exponent -= kChunkDigits;
    } else {
      const int digits = DigitCount(carry);
      out.exponent -= kChunkDigits - digits;
      out.Append(carry, digits);
    }
  }
}

LeadingDigits DigitsOf(u64 m, int e) {
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  e += zeros;

  LeadingDigits out;
  if (e >= 0) {
    if (64 - std::countl_zero(m) + e <= 64) {
      const u64 integer = m << e;
      out.exponent = DigitCount(integer);
      out.Append(integer, out.exponent);
    } else {
      WideIntegerDigits(m, e, out);
    }
  } else {
    const int k = -e;
    if (k < 64 && (m >> k) != 0) {
      const u64 integer = m >> k;
      out.exponent = DigitCount(integer);
      out.Append(integer, out.exponent);
      m &= (u64{1} << k) - 1;
    }
    if (m != 0) FractionDigits(m, k, out);
  }
  out.prefix *= kPowersOfTen[static_cast<std::size_t>(kSignificant + 1 - out.count)];  // a short value ends in zeros
  out.count = kSignificant + 1;
  return out;
}

struct Decomposed {
  enum Kind { kZero, kFinite, kInfinite, kNaN } kind;
  bool negative;
  u64 mantissa;
  int exponent;  // the value is mantissa * 2^exponent
};

Decomposed Decompose(long double value) {
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    // x87 extended: a 64-bit mantissa with an explicit integer bit, then sign and 15-bit exponent.
    // Read off the bits: classifying with the x87 unit's own compares costs more than the rest.
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof bytes);
    u64 mantissa;
    std::uint16_t sign_exponent;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&sign_exponent, bytes + 8, 2);
    const bool negative = (sign_exponent & 0x8000) != 0;
    const int biased = sign_exponent & 0x7fff;
    const bool integer_bit = (mantissa >> 63) != 0;
    if (biased == 0x7fff)
      return {integer_bit && (mantissa << 1) == 0 ? Decomposed::kInfinite : Decomposed::kNaN, negative, 0, 0};
    if (mantissa == 0) return {Decomposed::kZero, negative, 0, 0};
    if (biased != 0 && !integer_bit) return {Decomposed::kNaN, negative, 0, 0};  // unnormal: not a number
    return {Decomposed::kFinite, negative, mantissa, (biased == 0 ? 1 : biased) - 16383 - 63};
  }
#endif
  const bool negative = std::signbit(value);
  if (std::isnan(value)) return {Decomposed::kNaN, negative, 0, 0};
  if (std::isinf(value)) return {Decomposed::kInfinite, negative, 0, 0};
  if (value == 0) return {Decomposed::kZero, negative, 0, 0};
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  constexpr int digits = std::numeric_limits<long double>::digits;
  const auto mantissa = static_cast<u64>(std::ldexp(fraction, digits));
  return {Decomposed::kFinite, negative, mantissa, exponent - digits};
}

}  // namespace

AnsiString FloatToStr(long double value) {
  const Decomposed parts = Decompose(value);
  switch (parts.kind) {
    case Decomposed::kNaN: return "NAN";
    case Decomposed::kInfinite: return parts.negative ? "-INF" : "INF";
    case Decomposed::kZero: return "0";
    case Decomposed::kFinite: break;
  }

  const LeadingDigits leading = DigitsOf(parts.mantissa, parts.exponent);
  u64 rounded = leading.prefix / 10;
  int exponent = leading.exponent;
  if (leading.prefix % 10 >= 5 && ++rounded == 1'000'000'000'000'000ULL) {
    rounded /= 10;  // 999...9 rounded up across a power of ten
    ++exponent;
  }
  char digits[kSignificant];
  WriteDigits(rounded, digits + kSignificant, kSignificant);
  int count = kSignificant;
  while (digits[count - 1] == '0') --count;

  const std::string& separator = Separator();
  char text[64 + 32];  // sign, 15 digits, up to 3 leading zeros, exponent, separator of <= 32 bytes
  char* out = text;
  const auto put = [&out](const char* bytes, std::size_t length) {
    std::memcpy(out, bytes, length);
    out += length;
  };
  if (parts.negative) *out++ = '-';
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) {
      *out++ = '0';
      put(separator.data(), separator.size());
      for (int i = exponent; i < 0; ++i) *out++ = '0';
      put(digits, static_cast<std::size_t>(count));
    } else if (count <= exponent) {
      put(digits, static_cast<std::size_t>(count));
      for (int i = count; i < exponent; ++i) *out++ = '0';
    } else {
      put(digits, static_cast<std::size_t>(exponent));
      put(separator.data(), separator.size());
      put(digits + exponent, static_cast<std::size_t>(count - exponent));
    }
  } else {
    *out++ = digits[0];
    if (count > 1) {
      put(separator.data(), separator.size());
      put(digits + 1, static_cast<std::size_t>(count - 1));
    }
    *out++ = 'E';
    int power = exponent - 1;
    if (power < 0) {
      *out++ = '-';
      power = -power;
    }
    const int width = DigitCount(static_cast<u64>(power));
    WriteDigits(static_cast<u64>(power), out + width, width);
    out += width;
  }
  return AnsiString(text, static_cast<std::size_t>(out - text));
}

AnsiString DecimalSeparator() { return AnsiString(std::string_view(Separator())); }

void SetDecimalSeparator(const AnsiString& separator) {
  if (separator.IsEmpty() || separator.Length() > 32)
    throw Exception(AnsiString("Decimal separator \"") + separator + "\" must be 1 to 32 bytes long");
  Separator() = std::string(separator.View());
}
