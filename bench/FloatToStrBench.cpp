// FloatToStr on random finite singles widened to extended precision, beside the standard
// library's conversions of the same values to 15 significant digits; and FloatToStr alone on the
// values whose digits need wide arithmetic: singles of 2^64 and more (a division of several limbs
// by 10^19 for each nineteen digits), and extended values from the whole exponent range (up to
// 256 limbs).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/FloatToStr.h"

namespace {

// Random bit patterns spread the values over the whole exponent range instead of crowding them
// near one size. Patterns that decode to infinity or NaN are drawn again, so exactly 4096 finite
// values remain. The table is built on the first call and then shared, and the fixed seed gives
// each run the same values.
const std::vector<float>& RandomSingles() {
  static const std::vector<float> values = [] {
    std::mt19937 random(20261222);
    std::vector<float> singles;
    while (singles.size() < 4096) {
      const std::uint32_t bits = random();
      float value;
      std::memcpy(&value, &bits, sizeof value);
      if (std::isfinite(value)) singles.push_back(value);
    }
    return singles;
  }();
  return values;
}

const std::vector<long double>& LargeSingles() {
  static const std::vector<long double> values = [] {
    std::mt19937 random(20261223);
    // Both bounds are bit patterns: 0x5f800000 has exponent field 191, and 191 - 127 = 64. The
    // upper bound is the largest finite single, so no check for infinity or NaN is needed below.
    std::uniform_int_distribution<std::uint32_t> bits(0x5f800000, 0x7f7fffff);  // 2^64 to the largest
    std::vector<long double> singles;
    while (singles.size() < 4096) {
      // The range covers positive patterns only; a second draw supplies the sign bit.
      const std::uint32_t pattern = bits(random) | (random() & 0x80000000U);
      float value;
      std::memcpy(&value, &pattern, sizeof value);
      singles.push_back(value);
    }
    return singles;
  }();
  return values;
}

const std::vector<long double>& RandomExtended() {
  static const std::vector<long double> values = [] {
    std::mt19937_64 random(20261224);
    std::uniform_int_distribution<int> exponent(-16382, 16383);
    std::vector<long double> extended;
    while (extended.size() < 4096) {
      const std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);  // in [2^63, 2^64)
      // The mantissa lies in [2^63, 2^64), so scaling by 2^(e - 63) puts the result in [2^e,
      // 2^(e+1)): an exponent of 0 gives a value from 1 up to 2.
      extended.push_back(std::ldexp(static_cast<long double>(mantissa), exponent(random) - 63));
    }
    return extended;
  }();
  return values;
}

// Each iteration converts one value and wraps round at the end of the table, so `values` must not
// be empty.
template <typename T>
void ConvertEach(benchmark::State& state, const std::vector<T>& values) {
  std::size_t i = 0;
  for (auto _ : state) {
    AnsiString text = FloatToStr(static_cast<long double>(values[i++ % values.size()]));
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FloatToStr(benchmark::State& state) { ConvertEach(state, RandomSingles()); }
BENCHMARK(BM_FloatToStr);

void BM_FloatToStrLargeSingles(benchmark::State& state) { ConvertEach(state, LargeSingles()); }
BENCHMARK(BM_FloatToStrLargeSingles);

void BM_FloatToStrExtended(benchmark::State& state) { ConvertEach(state, RandomExtended()); }
BENCHMARK(BM_FloatToStrExtended);

void BM_ToCharsScientific14(benchmark::State& state) {
  const auto& values = RandomSingles();
  std::size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    const double value = values[i++ % values.size()];
    // Precision 14 counts the digits after the point; with the one before it that makes 15
    // significant digits.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    benchmark::DoNotOptimize(result.ptr);
    // Only the end pointer is handed over above; this makes the characters written to the buffer
    // count as used too.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToCharsScientific14);

void BM_SnprintfLongDouble15(benchmark::State& state) {
  const auto& values = RandomSingles();
  std::size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    const long double value = values[i++ % values.size()];
    // With %Lg the precision counts all significant digits, hence 15 here against 14 for to_chars.
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15Lg", value));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfLongDouble15);

}  // namespace
