#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An independent reference for the text of single-precision values in the general format with
// 15 significant digits and "." as separator. It works from the bit pattern with plain integer
// arithmetic, one decimal digit at a time, and rounds and formats on strings: nothing is shared
// with the library's own conversion.
std::string OracleFloatText(std::uint32_t bits);

// Bit patterns for a sampled comparison: a stride through all of them, and every pattern within a
// few steps of the places where mistakes hide (powers of ten, the bounds of fixed notation,
// exact halfway cases, the smallest and largest values), with both signs.
std::vector<std::uint32_t> SampledFloatPatterns(std::uint32_t stride);
