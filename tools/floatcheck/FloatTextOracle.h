#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An independent reference for the text of single-precision values in the general format with
// 15 significant digits and "." as separator. It works from the bit pattern with plain integer
// arithmetic, one decimal digit at a time, and rounds and formats on strings: nothing is shared
// with the library's own conversion.
std::string OracleFloatText(std::uint32_t bits);

// The same format for the value 0.d1 d2 d3 ... * 10^point (d1 not zero), from its leading digits
// as they are, not rounded: sixteen or more decide the text; fewer mean zeros follow.
std::string OracleGeneralText(bool negative, std::string digits, int point);

// Bit patterns for a sampled comparison: a stride through all of them, and every pattern within a
// few steps of the places where mistakes hide (powers of ten, the bounds of fixed notation,
// exact halfway cases, the smallest and largest values), with both signs.
std::vector<std::uint32_t> SampledFloatPatterns(std::uint32_t stride);
