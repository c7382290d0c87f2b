#include "platform/FloatToStr.h"

#include <algorithm>
#include <array>
#include <bit>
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
//
// long double has one of three formats on the architectures the program is built for, and the
// mantissa m is read off the value's bits in each: x87 extended (x86: 64 bits), IEEE binary128
// (arm64, s390x: 113 bits, in two 64-bit words) and IEEE double (armhf: 53 bits).

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u64 kChunk = 10'000'000'000'000'000'000ULL;  // 10^19: the most decimal digits a limb holds
constexpr int kChunkDigits = 19;
constexpr int kSignificant = 15;

using Limits = std::numeric_limits<long double>;
enum class Format { kX87Extended, kBinary128, kDouble, kUnknown };
constexpr Format kFormat = Limits::radix == 2 && Limits::digits == 64 && Limits::max_exponent == 16384 &&
                                   Limits::min_exponent == -16381 && std::endian::native == std::endian::little
                               ? Format::kX87Extended
                           : Limits::radix == 2 && Limits::digits == 113 && Limits::max_exponent == 16384 &&
                                   Limits::min_exponent == -16381 && sizeof(long double) == 16
                               ? Format::kBinary128
                           : Limits::radix == 2 && Limits::digits == 53 && Limits::max_exponent == 1024 &&
                                   sizeof(long double) == sizeof(double)
                               ? Format::kDouble
                               : Format::kUnknown;
static_assert(kFormat != Format::kUnknown,
              "FloatToStr: this target's long double is none of the formats FloatToStr reads (x87 extended, "
              "IEEE binary128, IEEE double): IBM double-double, for one, is not supported");

// Enough limbs for the integer part of the largest value (below 2^max_exponent) with room to shift
// the mantissa in, and for the fraction of the smallest subnormal, 2^(min_exponent - digits).
constexpr int kMaxLimbs = std::max(Limits::max_exponent / 64 + 3, (Limits::digits - Limits::min_exponent + 63) / 64);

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

// A mantissa of up to 128 bits: high * 2^64 + low.
struct Mantissa {
  u64 high;
  u64 low;
};

// Writes m * 2^shift into limbs from the lowest (those from shift / 64 up to `size` must be zero
// already); bits at or above limb `size` are known to be zero and are not written.
void PlaceShifted(u64* limbs, int size, Mantissa m, int shift) {
  const int word = shift / 64;
  const int bit = shift % 64;
  const u64 parts[3] = {m.low << bit, bit == 0 ? m.high : (m.high << bit) | (m.low >> (64 - bit)),
                        bit == 0 ? 0 : m.high >> (64 - bit)};
  for (int i = 0; i < 3 && word + i < size; ++i) limbs[word + i] = parts[i];
}

// Integer part m * 2^e, e >= 0, with more than 64 bits.
void WideIntegerDigits(Mantissa m, int e, LeadingDigits& out) {
  std::array<u64, kMaxLimbs> limbs;  // only the limbs in use are set: zeroing all would cost more than the rest
  int size = e / 64 + 3;
  std::fill_n(limbs.begin(), size, u64{0});
  PlaceShifted(limbs.data(), size, m, e);
  while (limbs[static_cast<std::size_t>(size) - 1] == 0) --size;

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

// The fraction f / 2^k with 0 < f < 2^k: digits after the point, appended to `out` until it
// holds sixteen significant ones or the fraction ends.
void FractionDigits(Mantissa f, int k, LeadingDigits& out) {
  std::array<u64, kMaxLimbs> limbs;  // left-aligned: the value is limbs / 2^(64 * size)
  const int size = (k + 63) / 64;
  std::fill_n(limbs.begin(), size, u64{0});
  PlaceShifted(limbs.data(), size, f, 64 * size - k);
  int lowest = 0;  // limbs below the lowest set bit stay zero throughout
  while (limbs[static_cast<std::size_t>(lowest)] == 0) ++lowest;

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

// m >> shift, for 0 <= shift < 128.
Mantissa ShiftRight(Mantissa m, int shift) {
  if (shift == 0) return m;
  if (shift >= 64) return {0, m.high >> (shift - 64)};
  return {m.high >> shift, (m.low >> shift) | (m.high << (64 - shift))};
}

int BitLength(Mantissa m) { return m.high != 0 ? 128 - std::countl_zero(m.high) : 64 - std::countl_zero(m.low); }

// The integer part of a value, when it is not zero: from a single word where it fits.
void IntegerDigits(Mantissa integer, int e, LeadingDigits& out) {
  if (BitLength(integer) + e <= 64) {
    const u64 value = integer.low << e;
    out.exponent = DigitCount(value);
    out.Append(value, out.exponent);
  } else {
    WideIntegerDigits(integer, e, out);
  }
}

LeadingDigits DigitsOf(Mantissa m, int e) {
  if (m.low == 0) {  // a mantissa is never zero here
    m = {0, m.high};
    e += 64;
  }
  const int zeros = std::countr_zero(m.low);
  m = ShiftRight(m, zeros);
  e += zeros;

  LeadingDigits out;
  if (e >= 0) {
    IntegerDigits(m, e, out);
  } else {
    const int k = -e;
    if (k < BitLength(m)) {
      IntegerDigits(ShiftRight(m, k), 0, out);
      // What is left below the point: k < 128 bits.
      if (k >= 64) {
        m.high &= (u64{1} << (k - 64)) - 1;
      } else {
        m = {0, m.low & ((u64{1} << k) - 1)};
      }
    }
    if ((m.high | m.low) != 0 && out.count < kSignificant + 1) FractionDigits(m, k, out);
  }
  out.prefix *= kPowersOfTen[static_cast<std::size_t>(kSignificant + 1 - out.count)];  // a short value ends in zeros
  out.count = kSignificant + 1;
  return out;
}

struct Decomposed {
  enum Kind { kZero, kFinite, kInfinite, kNaN } kind;
  bool negative;
  Mantissa mantissa;
  int exponent;  // the value is mantissa * 2^exponent
};

// Read off the bits: classifying with the floating-point unit's own compares costs more than the
// rest (x87).
Decomposed Decompose(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  if constexpr (kFormat == Format::kX87Extended) {
    // A 64-bit mantissa with an explicit integer bit, then the sign and a 15-bit exponent.
    u64 mantissa;
    std::uint16_t sign_exponent;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&sign_exponent, bytes + 8, 2);
    const bool negative = (sign_exponent & 0x8000) != 0;
    const int biased = sign_exponent & 0x7fff;
    const bool integer_bit = (mantissa >> 63) != 0;
    if (biased == 0x7fff)
      return {integer_bit && (mantissa << 1) == 0 ? Decomposed::kInfinite : Decomposed::kNaN, negative, {}, 0};
    if (mantissa == 0) return {Decomposed::kZero, negative, {}, 0};
    if (biased != 0 && !integer_bit) return {Decomposed::kNaN, negative, {}, 0};  // unnormal: not a number
    return {Decomposed::kFinite, negative, {0, mantissa}, (biased == 0 ? 1 : biased) - 16383 - 63};
  } else if constexpr (kFormat == Format::kBinary128) {
    // The sign, a 15-bit exponent and 112 fraction bits with an implicit integer bit, as one
    // 128-bit word in the machine's byte order: its high half holds the sign, the exponent and
    // the top 48 fraction bits.
    u64 first, second;
    std::memcpy(&first, bytes, 8);
    std::memcpy(&second, bytes + 8, 8);
    const u64 high = std::endian::native == std::endian::little ? second : first;
    const u64 low = std::endian::native == std::endian::little ? first : second;
    const bool negative = (high >> 63) != 0;
    const int biased = static_cast<int>((high >> 48) & 0x7fff);
    const Mantissa fraction{high & ((u64{1} << 48) - 1), low};
    const bool fraction_zero = (fraction.high | fraction.low) == 0;
    if (biased == 0x7fff) return {fraction_zero ? Decomposed::kInfinite : Decomposed::kNaN, negative, {}, 0};
    if (biased == 0 && fraction_zero) return {Decomposed::kZero, negative, {}, 0};
    const Mantissa mantissa{fraction.high | (biased != 0 ? u64{1} << 48 : 0), fraction.low};
    return {Decomposed::kFinite, negative, mantissa, (biased == 0 ? 1 : biased) - 16383 - 112};
  } else {
    // IEEE double: the sign, an 11-bit exponent and 52 fraction bits with an implicit integer bit.
    u64 bits;
    std::memcpy(&bits, bytes, 8);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const u64 fraction = bits & ((u64{1} << 52) - 1);
    if (biased == 0x7ff) return {fraction == 0 ? Decomposed::kInfinite : Decomposed::kNaN, negative, {}, 0};
    if (biased == 0 && fraction == 0) return {Decomposed::kZero, negative, {}, 0};
    return {Decomposed::kFinite, negative, {0, fraction | (biased != 0 ? u64{1} << 52 : 0)},
            (biased == 0 ? 1 : biased) - 1023 - 52};
  }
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
