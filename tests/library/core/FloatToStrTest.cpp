#include "platform/FloatToStr.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "FloatTextOracle.h"
#include "platform/Exception.h"

namespace {

struct Case {
  long double value;
  const char* text;
};

// Keeps the process-wide separator as each test found it.
class FloatToStrTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDecimalSeparator("."); }
};

// FloatToStr reads a value's bits in the target's long double format, and the exact digits it
// shows depend on that format. It knows three:
// - x87 extended (x86): a 64-bit mantissa with an explicit integer bit, then a 15-bit exponent
//   with a bias of 16383 and the sign;
// - IEEE binary128 (arm64, s390x): the sign, a 15-bit exponent with a bias of 16383 and 112
//   fraction bits, one 128-bit word in the machine's byte order;
// - IEEE double (armhf): the sign, an 11-bit exponent with a bias of 1023 and 52 fraction bits.
// Each value's bits are read here as one unsigned number, `high` the bits above the lowest 64.
// The arithmetic is checked at run time as well: a 53-bit precision setting of the x87 unit, for
// one, would round 1 plus the last mantissa bit to 1.
struct Bits {
  std::uint64_t high;
  std::uint64_t low;
};

Bits BitsOf(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  Bits bits{0, 0};
  if constexpr (LDBL_MANT_DIG == 64) {
    std::uint16_t sign_exponent;
    std::memcpy(&bits.low, bytes, 8);
    std::memcpy(&sign_exponent, bytes + 8, 2);
    bits.high = sign_exponent;
  } else if constexpr (LDBL_MANT_DIG == 113) {
    const bool little = std::endian::native == std::endian::little;
    std::memcpy(&bits.low, bytes + (little ? 0 : 8), 8);
    std::memcpy(&bits.high, bytes + (little ? 8 : 0), 8);
  } else {
    std::memcpy(&bits.low, bytes, 8);
  }
  return bits;
}

TEST(LongDoubleTest, IsAFormatFloatToStrReads) {
  using limits = std::numeric_limits<long double>;
  EXPECT_EQ(limits::radix, 2);
  const long double last_bit = std::ldexp(1.0L, 1 - limits::digits);
  const struct {
    long double value;
    Bits bits;
  } cases[] = {
#if LDBL_MANT_DIG == 64
      {1.0L, {0x3fff, 0x8000000000000000ULL}},
      {-1.5L, {0xbfff, 0xc000000000000000ULL}},
      {1.0L + last_bit, {0x3fff, 0x8000000000000001ULL}},
      {LDBL_MAX, {0x7ffe, 0xffffffffffffffffULL}},
      {LDBL_MIN, {0x0001, 0x8000000000000000ULL}},
      {LDBL_TRUE_MIN, {0x0000, 0x0000000000000001ULL}},
#elif LDBL_MANT_DIG == 113
      {1.0L, {0x3fff000000000000ULL, 0}},
      {-1.5L, {0xbfff800000000000ULL, 0}},
      {1.0L + last_bit, {0x3fff000000000000ULL, 1}},
      {LDBL_MAX, {0x7ffeffffffffffffULL, 0xffffffffffffffffULL}},
      {LDBL_MIN, {0x0001000000000000ULL, 0}},
      {LDBL_TRUE_MIN, {0, 1}},
#elif LDBL_MANT_DIG == 53
      {1.0L, {0, 0x3ff0000000000000ULL}},
      {-1.5L, {0, 0xbff8000000000000ULL}},
      {1.0L + last_bit, {0, 0x3ff0000000000001ULL}},
      {LDBL_MAX, {0, 0x7fefffffffffffffULL}},
      {LDBL_MIN, {0, 0x0010000000000000ULL}},
      {LDBL_TRUE_MIN, {0, 1}},
#endif
  };
  ASSERT_EQ(std::size(cases), 6U) << "no cases for a long double of " << limits::digits << " mantissa bits";
  for (const auto& c : cases) {
    EXPECT_EQ(BitsOf(c.value).high, c.bits.high) << "value " << c.value;
    EXPECT_EQ(BitsOf(c.value).low, c.bits.low) << "value " << c.value;
  }

  volatile long double one = 1.0L;
  volatile long double smallest_step = last_bit;
  EXPECT_NE(one + smallest_step, one) << "long double arithmetic is rounded to fewer than " << limits::digits << " bits";
  volatile long double largest_power = std::ldexp(1.0L, limits::max_exponent - 1);
  EXPECT_TRUE(std::isinf(largest_power * 2)) << "the exponent range goes past 2^" << limits::max_exponent - 1;
  volatile long double smallest_normal = LDBL_MIN;
  EXPECT_EQ(smallest_normal * last_bit, LDBL_TRUE_MIN) << "no subnormal values down to the last mantissa bit";
  EXPECT_EQ(smallest_normal * last_bit / 2, 0.0L) << "subnormal values below the last mantissa bit";
}

TEST_F(FloatToStrTest, FollowsTheGeneralFormatWithFifteenDigits) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const Case cases[] = {
      {0.0L, "0"},
      {-0.0L, "0"},
      {3.0L, "3"},
      {0.5L, "0.5"},
      {0.00025L, "0.00025"},
      {1.5e-6L, "1.5E-6"},
      {1e20L, "1E20"},
      {-2.5L, "-2.5"},
      {0.1F, "0.100000001490116"},       // widened: the single's exact value shows
      {0.0001F, "9.99999974737875E-5"},  // the single nearest 0.0001 lies below it
      {0.0001L, "0.0001"},               // the lower bound of fixed notation
      {999999999999999.0L, "999999999999999"},
      {1e15L, "1E15"},                       // the upper bound: scientific from here
      {0.99999999999999995L, "1"},           // rounds up across a power of ten
      {999999999999999.5L, "1E15"},          // ... and out of fixed notation
      {0.000099999999999999995L, "0.0001"},  // ... and into it
      {123456789012345678.0L, "1.23456789012346E17"},
      {123.456L, "123.456"},
      {1.0L / 3, "0.333333333333333"},  // extended values that no single holds
      {2.0L / 3, "0.666666666666667"},
      {0x1p-22L, "2.38418579101563E-7"},  // exactly 2.384185791015625E-7: halfway, away from zero
      {-0x3p-22L, "-7.15255737304688E-7"},
      {1000000000000005.0L, "1.00000000000001E15"},
      {100000000000000.5L, "100000000000001"},
      {0x1p-149L, "1.40129846432482E-45"},  // the smallest single subnormal
      {FLT_MAX, "3.40282346638529E38"},
      {DBL_MAX, "1.79769313486232E308"},
      {DBL_TRUE_MIN, "4.94065645841247E-324"},
      // The limits of each format.
#if LDBL_MANT_DIG == 64
      {LDBL_TRUE_MIN, "3.64519953188247E-4951"},
      {LDBL_MIN, "3.36210314311209E-4932"},
      {LDBL_MAX, "1.18973149535723E4932"},
      {-LDBL_MAX, "-1.18973149535723E4932"},
#elif LDBL_MANT_DIG == 113
      {LDBL_TRUE_MIN, "6.47517511943803E-4966"},
      {LDBL_MIN, "3.36210314311209E-4932"},
      {LDBL_MAX, "1.18973149535723E4932"},
      {-LDBL_MAX, "-1.18973149535723E4932"},
#elif LDBL_MANT_DIG == 53
      {LDBL_TRUE_MIN, "4.94065645841247E-324"},
      {LDBL_MIN, "2.2250738585072E-308"},
      {LDBL_MAX, "1.79769313486232E308"},
      {-LDBL_MAX, "-1.79769313486232E308"},
#endif
      {inf, "INF"},
      {-inf, "-INF"},
      {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
  };
  for (const auto& [value, text] : cases) EXPECT_STREQ(FloatToStr(value).c_str(), text) << "value " << value;
}

TEST_F(FloatToStrTest, UsesTheCurrentDecimalSeparatorOfAnyLength) {
  const struct {
    const char* separator;
    long double value;
    const char* text;
  } cases[] = {
      {",", -2.5L, "-2,5"},
      {",", 1.5e-6L, "1,5E-6"},
      {",", 0.00025L, "0,00025"},
      {",", 12.0L, "12"},
      {"\xd9\xab", 0.5L, "0\xd9\xab" "5"},  // a separator of two bytes
      {"\xd9\xab", 3.25e-20L, "3\xd9\xab" "25E-20"},
  };
  for (const auto& c : cases) {
    SetDecimalSeparator(c.separator);
    EXPECT_STREQ(FloatToStr(c.value).c_str(), c.text) << "separator " << c.separator;
    EXPECT_EQ(DecimalSeparator(), AnsiString(c.separator));
  }
  EXPECT_THROW(SetDecimalSeparator(""), Exception);
}

TEST_F(FloatToStrTest, AgreesWithTheReferenceOnSampledSingles) {
  const std::vector<std::uint32_t> patterns = SampledFloatPatterns(4099);
  ASSERT_GT(patterns.size(), 1'000'000U);
  int mismatches = 0;
  for (const std::uint32_t bits : patterns) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    const std::string expected = OracleFloatText(bits);
    if (FloatToStr(value).View() != expected && ++mismatches <= 10)
      ADD_FAILURE() << "bits 0x" << std::hex << bits << ": FloatToStr \"" << FloatToStr(value).c_str()
                    << "\", reference \"" << expected << "\"";
  }
  EXPECT_EQ(mismatches, 0);
}

// long double values from the whole exponent range take up to 258 limbs through the wide
// product and division by 10^19, singles three at most; some corrections of the division happen
// only there, and the second word of a binary128 mantissa only here. The C library's exact
// conversion gives their leading digits.
TEST_F(FloatToStrTest, AgreesWithTheCLibraryOnLongDoubleValuesOfTheWholeRange) {
  using limits = std::numeric_limits<long double>;
  std::mt19937_64 random(20261225);
  // From the smallest subnormal's last bit to the largest value's.
  std::uniform_int_distribution<int> exponent(limits::min_exponent - limits::digits, limits::max_exponent - limits::digits);
  int checked = 0;
  int mismatches = 0;
  for (int i = 0; i < 3000; ++i) {
    // A mantissa of every bit the format has, the top one set, built 32 bits at a time (exactly).
    long double mantissa = 1;
    int bits = 1;
    for (; bits + 32 <= limits::digits; bits += 32) mantissa = mantissa * 0x1p32L + static_cast<long double>(random() >> 32);
    if (bits < limits::digits)
      mantissa = mantissa * std::ldexp(1.0L, limits::digits - bits) +
                 static_cast<long double>(random() >> (64 - (limits::digits - bits)));
    const long double magnitude = std::ldexp(mantissa, exponent(random));
    if (magnitude == 0) continue;
    const bool negative = (random() & 1) != 0;
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.39Le", magnitude);  // d.ddd...e+n: forty digits
    ASSERT_TRUE(printed[1] == '.' && printed[41] == 'e') << printed;
    const std::string digits = std::string(1, printed[0]).append(printed + 2, 39);
    // Rounding at the fortieth digit may have carried into the sixteenth: such a value is left out.
    if (digits.find_first_not_of('0', 16) == std::string::npos) continue;
    ++checked;
    const std::string expected = OracleGeneralText(negative, digits, std::atoi(printed + 42) + 1);
    const AnsiString text = FloatToStr(negative ? -magnitude : magnitude);
    if (text.View() != expected && ++mismatches <= 10)
      ADD_FAILURE() << "value " << printed << ": FloatToStr \"" << text.c_str() << "\", expected \"" << expected << "\"";
  }
  EXPECT_GT(checked, 2900);
  EXPECT_EQ(mismatches, 0);
}

TEST_F(FloatToStrTest, TheReferenceItselfGivesKnownTexts) {
  const struct {
    std::uint32_t bits;
    const char* text;
  } cases[] = {
      {0x3dcccccd, "0.100000001490116"}, {0x38d1b717, "9.99999974737875E-5"}, {0xc0200000, "-2.5"},
      {0x34800000, "2.38418579101563E-7"}, {0x00000001, "1.40129846432482E-45"}, {0x7f800000, "INF"},
      {0x80000000, "0"}, {0x60ad78ec, "1.00000002004088E20"},
  };
  for (const auto& c : cases) EXPECT_EQ(OracleFloatText(c.bits), c.text) << std::hex << c.bits;
}

}  // namespace
