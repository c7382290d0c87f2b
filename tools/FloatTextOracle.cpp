/*
 * Converts a float's bit pattern to decimal text with exact integer arithmetic, and chooses
 * patterns to compare. The conversion splits the bits into an integer mantissa and a power of two,
 * then takes decimal digits from the whole part and from the remaining fraction. It needs just
 * sixteen of them: the last decides the rounding of the other fifteen, and a separate decimal
 * point position follows along until the layout is chosen.
 */
#include "FloatTextOracle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

__extension__ using u128 = unsigned __int128;

// A 256-bit unsigned integer, enough for a fraction of up to 149 bits multiplied by ten.
struct Wide {
  std::array<std::uint64_t, 4> limb{};

  bool IsZero() const { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }
  // Multiplies from the lowest limb up. The carry out of the top limb is dropped, so the value
  // must leave room for a factor of ten.
  void TimesTen() {
    std::uint64_t carry = 0;
    for (auto& l : limb) {
      const u128 product = static_cast<u128>(l) * 10 + carry;
      l = static_cast<std::uint64_t>(product);
      carry = static_cast<std::uint64_t>(product >> 64);
    }
  }
  // Removes and returns the bits from `k` up (a value below 16 here).
  unsigned TakeAbove(int k) {
    const int word = k / 64;
    const int bit = k % 64;
    unsigned high = static_cast<unsigned>(limb[word] >> bit);
    // The digit may straddle two limbs: with k = 62, two bits come from limb[0] and the rest from
    // limb[1], shifted left by 2. When bit is 0 nothing straddles, and a shift by 64 would be
    // undefined.
    if (bit != 0 && word + 1 < 4) high |= static_cast<unsigned>(limb[word + 1] << (64 - bit));
    limb[word] &= bit == 0 ? 0 : (~std::uint64_t{0} >> (64 - bit));
    for (int i = word + 1; i < 4; ++i) limb[i] = 0;
    return high;
  }
};

// Zero gives an empty string; both calls below pass a nonzero value.
std::string DecimalOf(u128 n) {
  std::string text;
  while (n != 0) {
    text += static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
  }
  std::reverse(text.begin(), text.end());
  return text;
}

std::uint32_t BitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

std::string OracleFloatText(std::uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const unsigned biased = (bits >> 23) & 0xffU;
  const std::uint32_t fraction = bits & 0x7fffffU;
  if (biased == 0xff) return fraction != 0 ? "NAN" : negative ? "-INF" : "INF";
  // Both zeros lose their sign here. From here on the mantissa is nonzero, so at least one nonzero
  // digit will be found.
  if (biased == 0 && fraction == 0) return "0";
  std::uint32_t mantissa = biased != 0 ? (fraction | 0x800000U) : fraction;
  // The value is mantissa * 2^exponent: 1.0 has biased 127, hence 0x800000 * 2^-23. Subnormals
  // lack the implicit bit and share the exponent of biased 1, which is -149.
  const int exponent = biased != 0 ? static_cast<int>(biased) - 150 : -149;

  // value = 0.<digits> * 10^point
  std::string digits;
  int point = 0;
  if (exponent >= 0) {
    // The exponent is at most 254 - 150 = 104, so a 24-bit mantissa still fits in 128 bits.
    digits = DecimalOf(static_cast<u128>(mantissa) << exponent);
    point = static_cast<int>(digits.size());
  } else {
    const int k = -exponent;
    // For 2.5, k is 22: the whole part is 2, and the bits kept below k yield the digit 5 in the
    // loop. The test k < 32 keeps the shifts defined.
    if (k < 32 && (mantissa >> k) != 0) {
      digits = DecimalOf(mantissa >> k);
      point = static_cast<int>(digits.size());
      mantissa &= (1U << k) - 1;
    }
    Wide rest;
    rest.limb[0] = mantissa;
    // `rest` stays below 2^k, so ten times it has a digit from 0 to 9 above bit k. Zeros before
    // the first other digit only move the point: 0.03125 becomes digits 3125 with point -1.
    while (digits.size() < 16 && !rest.IsZero()) {
      rest.TimesTen();
      const unsigned digit = rest.TakeAbove(k);
      if (digits.empty() && digit == 0) {
        --point;
      } else {
        digits += static_cast<char>('0' + digit);
      }
    }
  }
  digits.resize(std::max<std::size_t>(digits.size(), 16), '0');

  std::string kept = digits.substr(0, 15);
  // Digits after the sixteenth cannot change this choice, since an exact half already rounds away
  // from zero.
  if (digits[15] >= '5') {
    int i = 14;
    for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) kept[static_cast<std::size_t>(i)] = '0';
    // Fifteen nines carried all the way over: the digits become 1 and zeros, one place further
    // left.
    if (i < 0) {
      kept.assign(1, '1').append(14, '0');
      ++point;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  kept.erase(kept.find_last_not_of('0') + 1);

  // Built by appending only: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
  std::string text = negative ? "-" : "";
  // Fixed notation runs from 0.0001 (digit 1, point -3) up to fifteen whole digits; 10^15 has
  // point 16 and becomes "1E15".
  if (point >= -3 && point <= 15) {
    if (point <= 0) {
      text.append("0.").append(static_cast<std::size_t>(-point), '0').append(kept);
    } else if (static_cast<int>(kept.size()) <= point) {
      text.append(kept).append(static_cast<std::size_t>(point) - kept.size(), '0');
    } else {
      text.append(kept, 0, static_cast<std::size_t>(point)).append(".").append(kept, static_cast<std::size_t>(point));
    }
  } else {
    text.append(kept, 0, 1);
    if (kept.size() > 1) text.append(".").append(kept, 1);
    text.append("E").append(std::to_string(point - 1));
  }
  return text;
}

std::vector<std::uint32_t> SampledFloatPatterns(std::uint32_t stride) {
  std::vector<std::uint32_t> patterns;
  // The counter has 64 bits so that it can pass 0xffffffff and end the loop; `stride` must not be
  // 0.
  for (std::uint64_t bits = 0; bits <= 0xffffffffULL; bits += stride) patterns.push_back(static_cast<std::uint32_t>(bits));

  const auto around = [&patterns](std::uint32_t centre, int reach) {
    for (int step = -reach; step <= reach; ++step) {
      const std::int64_t bits = static_cast<std::int64_t>(centre) + step;
      // Neighbouring patterns are neighbouring floats; the bounds leave out infinity and NAN.
      if (bits < 0 || bits > 0x7f7fffff) continue;
      patterns.push_back(static_cast<std::uint32_t>(bits));
      patterns.push_back(static_cast<std::uint32_t>(bits) | 0x80000000U);
    }
  };
  for (int power = -45; power <= 38; ++power)
    around(BitsOf(std::strtof(std::string("1e").append(std::to_string(power)).c_str(), nullptr)), 8);
  around(0x00000001, 16);  // the smallest subnormals
  around(0x00800000, 16);  // the smallest normal values
  around(0x7f7fffff, 16);  // the largest finite values
  // Exactly halfway: m * 2^-k with m odd has the digits of m * 5^k; with sixteen of them it ends
  // in 5 and lies halfway between two texts of fifteen digits.
  for (int k = 12; k <= 22; ++k) {
    const double five = std::pow(5.0, k);
    // The bounds give m * 5^k sixteen digits and keep m within 24 bits, so a float holds it
    // exactly. `low` and `step` are odd, so adding step + 1 keeps m odd. For k = 22, m is 1 and 3.
    const auto low = static_cast<std::uint64_t>(std::ceil(1e15 / five)) | 1;
    const auto high = std::min<std::uint64_t>(static_cast<std::uint64_t>(1e16 / five), (1U << 24) - 1);
    const std::uint64_t step = std::max<std::uint64_t>((high - low) / 64, 1) | 1;
    for (std::uint64_t m = low; m <= high; m += step + 1) around(BitsOf(std::ldexp(static_cast<float>(m), -k)), 2);
  }
  std::sort(patterns.begin(), patterns.end());
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  return patterns;
}
