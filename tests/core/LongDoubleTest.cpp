// FloatToStr takes a long double and reads its bits as the x87 80-bit extended format: a 64-bit
// mantissa with an explicit integer bit, then a sign bit and a 15-bit exponent biased by 16383.
// GCC keeps that format on every target the library is built for (x86-64 Linux, i686 Windows).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct Extended {
  std::uint64_t mantissa;
  std::uint16_t sign_and_exponent;
};

Extended BitsOf(long double value) {
  static_assert(sizeof(long double) >= 10, "long double holds fewer than 80 bits");
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  Extended bits{};
  std::memcpy(&bits.mantissa, bytes, 8);
  std::memcpy(&bits.sign_and_exponent, bytes + 8, 2);
  return bits;
}

TEST(LongDouble, IsTheX87ExtendedFormat) {
  using limits = std::numeric_limits<long double>;
  EXPECT_EQ(limits::radix, 2);
  EXPECT_EQ(limits::digits, 64);
  EXPECT_EQ(limits::max_exponent, 16384);
  EXPECT_EQ(limits::min_exponent, -16381);
  const struct {
    long double value;
    std::uint64_t mantissa;
    std::uint16_t sign_and_exponent;
  } cases[] = {
      {1.0L, 0x8000000000000000ULL, 0x3fff},
      {-2.0L, 0x8000000000000000ULL, 0xc000},
      {1.5L, 0xc000000000000000ULL, 0x3fff},
      {0.1F, 0xcccccd0000000000ULL, 0x3ffb},  // a single widened: its 24 bits, then zeros
      {limits::denorm_min(), 1, 0x0000},
      {limits::infinity(), 0x8000000000000000ULL, 0x7fff},
  };
  for (const auto& c : cases) {
    const Extended bits = BitsOf(c.value);
    EXPECT_EQ(bits.mantissa, c.mantissa) << "value " << static_cast<double>(c.value);
    EXPECT_EQ(bits.sign_and_exponent, c.sign_and_exponent) << "value " << static_cast<double>(c.value);
  }
}

}  // namespace
