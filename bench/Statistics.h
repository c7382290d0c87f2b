#pragma once

#include <string>
#include <vector>

namespace bench {

// The middle and the spread of a set of measurements.
struct Spread {
  double median;
  double lower_quartile;
  double upper_quartile;
  double minimum;
  double maximum;
};
Spread Summarise(std::vector<double> values);
double Median(std::vector<double> values);

// The ratio of the medians of paired measurements (a[i] and b[i] taken in the same round), with
// a 95 % interval from resampling the rounds (bootstrap, fixed seed: the same data give the same
// interval).
struct Ratio {
  double value;
  double low;
  double high;
};
Ratio MedianRatio(const std::vector<double>& a, const std::vector<double>& b);

// "12.3 (11.0–14.2)": the median, then the quartiles, with `decimals` digits.
std::string Format(const Spread& spread, int decimals);
std::string Format(const Ratio& ratio);

}  // namespace bench
