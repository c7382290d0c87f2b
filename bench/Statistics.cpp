/*
 * Reduces repeated measurements to a median with quartiles, or to a ratio of medians with an
 * interval, and formats either as text. Quantile reads its input as sorted, so Summarise and
 * MedianRatio sort before calling it. Median goes through Summarise and therefore throws on an
 * empty set as well.
 */
#include "Statistics.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace bench {
namespace {

// The value at fraction `q` of the sorted values, between neighbours.
double Quantile(const std::vector<double>& sorted, double q) {
  // For four values and q = 0.25 the position is 0.75: three quarters of the way from the first
  // value to the second.
  const double position = q * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(position);
  // At the last value there is no neighbour above, so the index stays on it.
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double fraction = position - static_cast<double>(below);
  return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

}  // namespace

Spread Summarise(std::vector<double> values) {
  if (values.empty()) throw std::invalid_argument("Summarise: no measurements");
  std::sort(values.begin(), values.end());
  return {Quantile(values, 0.5), Quantile(values, 0.25), Quantile(values, 0.75), values.front(), values.back()};
}

double Median(std::vector<double> values) { return Summarise(std::move(values)).median; }

Ratio MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size() || a.empty()) throw std::invalid_argument("MedianRatio: unpaired measurements");
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> pick(0, a.size() - 1);
  std::vector<double> ratios;
  std::vector<double> resampled_a(a.size()), resampled_b(b.size());
  for (int round = 0; round < 2000; ++round) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      // One index serves both sides, which keeps each round's pair together.
      const std::size_t j = pick(random);
      resampled_a[i] = a[j];
      resampled_b[i] = b[j];
    }
    ratios.push_back(Median(resampled_a) / Median(resampled_b));
  }
  std::sort(ratios.begin(), ratios.end());
  // The ratio comes from the measurements themselves; the 2000 resampled ratios give only the
  // interval, by cutting 2.5 % off each end.
  return {Median(a) / Median(b), Quantile(ratios, 0.025), Quantile(ratios, 0.975)};
}

std::string Format(const Spread& spread, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f (%.*f–%.*f)", decimals, spread.median, decimals, spread.lower_quartile,
                decimals, spread.upper_quartile);
  return text;
}

std::string Format(const Ratio& ratio) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f–%.2f)", ratio.value, ratio.low, ratio.high);
  return text;
}

}  // namespace bench
