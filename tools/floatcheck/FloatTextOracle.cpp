#include "FloatTextOracle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// A 256-bit unsigned integer in 32-bit words, lowest first, so that 32-bit targets build it as
// well: enough for an integer part below 2^128 and for a fraction of up to 149 bits multiplied
// by ten.
struct Wide {
  static constexpr int kWords = 8;
  std::array<std::uint32_t, kWords> word{};

  // The value `small` * 2^shift, for small < 2^32 and shift < 224.
  static Wide Shifted(std::uint32_t small, int shift) {
    Wide wide;
    const int index = shift / 32;
    const int bit = shift % 32;
    wide.word[index] = small << bit;
    if (bit != 0) wide.word[index + 1] = small >> (32 - bit);
    return wide;
  }

  bool IsZero() const {
    return std::all_of(word.begin(), word.end(), [](std::uint32_t w) { return w == 0; });
  }
  void TimesTen() {
    std::uint64_t carry = 0;
    for (auto& w : word) {
      const std::uint64_t product = std::uint64_t{w} * 10 + carry;
      w = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
  }
  // Divides by ten; returns the remainder.
  unsigned DivideByTen() {
    std::uint64_t remainder = 0;
    for (auto w = word.rbegin(); w != word.rend(); ++w) {
      const std::uint64_t dividend = (remainder << 32) | *w;
      *w = static_cast<std::uint32_t>(dividend / 10);
      remainder = dividend % 10;
    }
    return static_cast<unsigned>(remainder);
  }
  // Removes and returns the bits from `k` up (a value below 16 here).
  unsigned TakeAbove(int k) {
    const int index = k / 32;
    const int bit = k % 32;
    std::uint32_t high = word[index] >> bit;
    if (bit != 0 && index + 1 < kWords) high |= word[index + 1] << (32 - bit);
    word[index] &= bit == 0 ? 0 : (~std::uint32_t{0} >> (32 - bit));
    for (int i = index + 1; i < kWords; ++i) word[i] = 0;
    return high;
  }
};

std::string DecimalOf(Wide n) {
  std::string text;
  while (!n.IsZero()) text += static_cast<char>('0' + n.DivideByTen());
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
  if (biased == 0 && fraction == 0) return "0";
  std::uint32_t mantissa = biased != 0 ? (fraction | 0x800000U) : fraction;
  const int exponent = biased != 0 ? static_cast<int>(biased) - 150 : -149;

  // value = 0.<digits> * 10^point
  std::string digits;
  int point = 0;
  if (exponent >= 0) {
    digits = DecimalOf(Wide::Shifted(mantissa, exponent));
    point = static_cast<int>(digits.size());
  } else {
    const int k = -exponent;
    if (k < 32 && (mantissa >> k) != 0) {
      digits = std::to_string(mantissa >> k);
      point = static_cast<int>(digits.size());
      mantissa &= (1U << k) - 1;
    }
    Wide rest = Wide::Shifted(mantissa, 0);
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
  return OracleGeneralText(negative, std::move(digits), point);
}

std::string OracleGeneralText(bool negative, std::string digits, int point) {
  digits.resize(std::max<std::size_t>(digits.size(), 16), '0');

  std::string kept = digits.substr(0, 15);
  if (digits[15] >= '5') {
    int i = 14;
    for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) kept[static_cast<std::size_t>(i)] = '0';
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
  for (std::uint64_t bits = 0; bits <= 0xffffffffULL; bits += stride) patterns.push_back(static_cast<std::uint32_t>(bits));

  const auto around = [&patterns](std::uint32_t centre, int reach) {
    for (int step = -reach; step <= reach; ++step) {
      const std::int64_t bits = static_cast<std::int64_t>(centre) + step;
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
    const auto low = static_cast<std::uint64_t>(std::ceil(1e15 / five)) | 1;
    const auto high = std::min<std::uint64_t>(static_cast<std::uint64_t>(1e16 / five), (1U << 24) - 1);
    const std::uint64_t step = std::max<std::uint64_t>((high - low) / 64, 1) | 1;
    for (std::uint64_t m = low; m <= high; m += step + 1) around(BitsOf(std::ldexp(static_cast<float>(m), -k)), 2);
  }
  std::sort(patterns.begin(), patterns.end());
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  return patterns;
}
