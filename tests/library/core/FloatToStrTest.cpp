#include "platform/FloatToStr.h"

#include <gtest/gtest.h>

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

// FloatToStr reads the x87 80-bit extended format off a value's bytes, and the exact digits it
// shows depend on that format: a 64-bit mantissa with an explicit integer bit, 15 exponent bits
// with a bias of 16383 (normal exponents from -16382 to 16383), then the sign. The arithmetic is
// checked at run time as well: a 53-bit precision setting of the x87 unit would round 1 + 2^-63.
TEST(LongDoubleTest, IsTheX87ExtendedFormat) {
  using limits = std::numeric_limits<long double>;
  EXPECT_EQ(limits::radix, 2);
  EXPECT_EQ(limits::digits, 64);
  EXPECT_EQ(limits::min_exponent, -16381);
  EXPECT_EQ(limits::max_exponent, 16384);
  EXPECT_GE(sizeof(long double), 10U);

  const struct {
    long double value;
    std::uint64_t mantissa;
    std::uint16_t sign_exponent;
  } cases[] = {
      {1.0L, 0x8000000000000000ULL, 0x3fff},
      {-1.5L, 0xc000000000000000ULL, 0xbfff},
      {1.0L + 0x1p-63L, 0x8000000000000001ULL, 0x3fff},  // the last mantissa bit
      {LDBL_MAX, 0xffffffffffffffffULL, 0x7ffe},
      {LDBL_MIN, 0x8000000000000000ULL, 0x0001},
      {LDBL_TRUE_MIN, 0x0000000000000001ULL, 0x0000},
  };
  for (const auto& c : cases) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &c.value, sizeof bytes);
    std::uint64_t mantissa;
    std::uint16_t sign_exponent;
    std::memcpy(&mantissa, bytes, sizeof mantissa);
    std::memcpy(&sign_exponent, bytes + 8, sizeof sign_exponent);
    EXPECT_EQ(mantissa, c.mantissa) << "value " << c.value;
    EXPECT_EQ(sign_exponent, c.sign_exponent) << "value " << c.value;
  }

  volatile long double one = 1.0L;
  volatile long double last_bit = 0x1p-63L;
  EXPECT_NE(one + last_bit, one) << "long double arithmetic is rounded to fewer than 64 bits";
  volatile long double largest_power = 0x1p16383L;
  EXPECT_TRUE(std::isinf(largest_power * 2)) << "the exponent range goes past 2^16383";
  volatile long double smallest_normal = LDBL_MIN;
  EXPECT_EQ(smallest_normal * 0x1p-63L, LDBL_TRUE_MIN) << "no subnormal values down to 2^-16445";
  EXPECT_EQ(smallest_normal * 0x1p-64L, 0.0L) << "subnormal values below 2^-16445";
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
      {LDBL_TRUE_MIN, "3.64519953188247E-4951"},
      {LDBL_MAX, "1.18973149535723E4932"},
      {-LDBL_MAX, "-1.18973149535723E4932"},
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

// Extended values from the whole exponent range take up to 256 limbs through the wide product
// and division by 10^19, singles three at most; some corrections of the division happen only
// there. The C library's exact conversion gives their leading digits.
TEST_F(FloatToStrTest, AgreesWithTheCLibraryOnExtendedValuesOfTheWholeRange) {
  std::mt19937_64 random(20261225);
  std::uniform_int_distribution<int> exponent(-16445, 16383);  // subnormal to the largest
  int checked = 0;
  int mismatches = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
    const long double magnitude = std::ldexp(static_cast<long double>(mantissa), exponent(random) - 63);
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
