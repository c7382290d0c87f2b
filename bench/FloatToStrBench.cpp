// FloatToStr on random finite singles widened to extended precision, beside the standard
// library's conversions of the same values to 15 significant digits.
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

void BM_FloatToStr(benchmark::State& state) {
  const auto& values = RandomSingles();
  std::size_t i = 0;
  for (auto _ : state) {
    AnsiString text = FloatToStr(static_cast<long double>(values[i++ % values.size()]));
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatToStr);

void BM_ToCharsScientific14(benchmark::State& state) {
  const auto& values = RandomSingles();
  std::size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    const double value = values[i++ % values.size()];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    benchmark::DoNotOptimize(result.ptr);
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
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15Lg", value));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfLongDouble15);

}  // namespace
