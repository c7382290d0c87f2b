// ShowArray's text building for tables of 10, 10^3 and 10^6 random singles, the dialog left out
// (a backend that shows nothing and keeps nothing), beside std::to_chars of the same values into one buffer.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Unit1.h"
#include "RecordingBackend.h"
#include "platform/TApplication.h"

namespace {

std::vector<float> RandomSingles(std::size_t count) {
  std::mt19937 random(20261222);
  std::vector<float> values;
  values.reserve(count);
  while (values.size() < count) {
    const std::uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

void BM_ShowArrayText(benchmark::State& state) {
  // Messages go to a backend that shows nothing and keeps no texts.
  static const bool initialised = [] {
    Application->Initialize();
    platform::RecordingBackend::Last()->keep_message_texts = false;
    return true;
  }();
  benchmark::DoNotOptimize(initialised);
  std::vector<float> values = RandomSingles(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) ShowArray(static_cast<int>(values.size()), values.data());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShowArrayText)->Arg(10)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_ToCharsIntoOneBuffer(benchmark::State& state) {
  const std::vector<float> values = RandomSingles(static_cast<std::size_t>(state.range(0)));
  std::vector<char> buffer(values.size() * 32 + 16);
  for (auto _ : state) {
    char* out = buffer.data();
    for (const float value : values) {
      out = std::to_chars(out, buffer.data() + buffer.size(), static_cast<double>(value), std::chars_format::scientific, 14).ptr;
      *out++ = ' ';
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ToCharsIntoOneBuffer)->Arg(10)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
