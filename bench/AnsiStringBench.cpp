// Building a text of n pieces by appending: the time per piece stays flat as n grows.
#include <benchmark/benchmark.h>

#include "platform/AnsiString.h"

namespace {

void BM_AppendPieces(benchmark::State& state) {
  const auto pieces = static_cast<int>(state.range(0));
  const AnsiString piece = "0.100000001490116 ";
  for (auto _ : state) {
    AnsiString text = "tablica:\n";
    for (int i = 0; i < pieces; ++i) text += piece;
    benchmark::DoNotOptimize(text.c_str());
  }
  state.SetItemsProcessed(state.iterations() * pieces);
  state.SetComplexityN(pieces);
}
BENCHMARK(BM_AppendPieces)->RangeMultiplier(10)->Range(10, 1'000'000)->Complexity(benchmark::oN);

}  // namespace
