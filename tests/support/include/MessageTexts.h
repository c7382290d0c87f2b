#pragma once

// The texts of the program's messages, byte for byte as the program makes them: Button1 shows
// kOneDimensionalText three times, Button2 shows kTwoDimensionalText once.
inline constexpr char kOneDimensionalText[] = "tablica:\n0 1 2 3 4 ";
inline constexpr char kTwoDimensionalText[] = "tablica:\n0 1 2 \n1 2 3 \n";
