// Compares FloatToStr with the independent reference for every single-precision bit pattern,
// spread over all cores or over the number of threads given as the first argument. A second
// argument SLICE/SLICES checks only that slice of the patterns (1/8 is the first of eight), so
// that separate processes can share the work where threads of one process contend (a heap with
// one lock, as under Wine). Prints the count checked, the mismatches (the first few in full)
// and the time taken; exits 1 on any mismatch, 2 on a wrong argument.
//
// For the long double format of the build's own target, oracle.py is the reference; floatcheck
// only converts for it:
//   floatcheck --format  prints the format: "long double: DIGITS MIN_EXPONENT MAX_EXPONENT" (as
//                        std::numeric_limits has them)
//   floatcheck --texts   reads lines "SIGN MANTISSA EXPONENT" (0 or 1, a hexadecimal integer of at
//                        most DIGITS bits, a decimal exponent), each the value
//                        (-1)^SIGN * MANTISSA * 2^EXPONENT, and writes FloatToStr of each, a line
//                        each
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FloatTextOracle.h"
#include "platform/FloatToStr.h"

namespace {

using Limits = std::numeric_limits<long double>;

// The value of one line "SIGN MANTISSA EXPONENT", built with exact arithmetic alone: the mantissa
// 32 bits at a time (each partial value has at most DIGITS bits), then scaled by ldexp.
bool ParseValue(const std::string& line, long double& value) {
  char sign = 0;
  char mantissa[64];
  int exponent = 0;
  if (std::sscanf(line.c_str(), " %c %63[0-9a-fA-F] %d", &sign, mantissa, &exponent) != 3 || (sign != '0' && sign != '1'))
    return false;
  const std::size_t length = std::strlen(mantissa);
  if (length * 4 > static_cast<std::size_t>(Limits::digits) + 3) return false;
  long double magnitude = 0;
  std::size_t begin = 0;
  for (std::size_t end = (length % 8 == 0 ? 8 : length % 8); end <= length; begin = end, end += 8) {
    const std::string chunk(mantissa + begin, mantissa + end);
    magnitude = magnitude * 0x1p32L + static_cast<long double>(std::strtoull(chunk.c_str(), nullptr, 16));
  }
  magnitude = std::ldexp(magnitude, exponent);
  value = sign == '1' ? -magnitude : magnitude;
  return true;
}

int ConvertLines() {
  std::string line;
  char buffer[256];
  std::string out;
  for (long number = 1; std::fgets(buffer, sizeof buffer, stdin) != nullptr; ++number) {
    line = buffer;
    long double value;
    if (!ParseValue(line, value)) {
      std::fprintf(stderr, "floatcheck: line %ld of the input is not \"SIGN MANTISSA EXPONENT\": %s", number, buffer);
      return 2;
    }
    out.append(FloatToStr(value).View()).push_back('\n');
    if (out.size() > 1 << 16) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--format") == 0) {
    std::printf("long double: %d %d %d\n", Limits::digits, Limits::min_exponent, Limits::max_exponent);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--texts") == 0) return ConvertLines();
  constexpr std::uint64_t kPatterns = 1ULL << 32;
  constexpr std::uint64_t kBlock = 1 << 20;
  unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  unsigned slice = 1;
  unsigned slices = 1;
  const bool threads_ok = argc < 2 || (std::atoi(argv[1]) >= 1 && std::atoi(argv[1]) <= 1024);
  const bool slice_ok = argc < 3 || (std::sscanf(argv[2], "%u/%u", &slice, &slices) == 2 && slices >= 1 &&
                                     slices <= 4096 && (slices & (slices - 1)) == 0 && slice >= 1 &&
                                     slice <= slices);
  if (argc > 3 || !threads_ok || !slice_ok) {
    std::fprintf(stderr,
                 "floatcheck: usage: floatcheck [THREADS [SLICE/SLICES]] | --format | --texts: THREADS from 1 to "
                 "1024, SLICES a power of two up to 4096, SLICE from 1 to SLICES\n");
    return 2;
  }
  if (argc >= 2) threads = static_cast<unsigned>(std::atoi(argv[1]));
  const std::uint64_t first = kPatterns / slices * (slice - 1);
  const std::uint64_t end = kPatterns / slices * slice;
  std::printf("FloatToStr of a %zu-bit build, on %u threads, patterns 0x%08llx to 0x%08llx\n", sizeof(void*) * 8,
              threads, static_cast<unsigned long long>(first), static_cast<unsigned long long>(end - 1));
  std::fflush(stdout);
  std::atomic<std::uint64_t> next{first};
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex report;
  const auto start = std::chrono::steady_clock::now();

  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::uint64_t block; (block = next.fetch_add(kBlock)) < end;) {
        std::uint64_t bad = 0;
        for (std::uint64_t i = block; i < std::min(block + kBlock, end); ++i) {
          const auto bits = static_cast<std::uint32_t>(i);
          float value;
          std::memcpy(&value, &bits, sizeof value);
          const AnsiString text = FloatToStr(value);
          const std::string expected = OracleFloatText(bits);
          if (text.View() != expected) {
            if (mismatches.load() + bad < 10) {
              const std::lock_guard lock(report);
              std::printf("mismatch: bits 0x%08x: FloatToStr \"%s\", reference \"%s\"\n", bits, text.c_str(),
                          expected.c_str());
            }
            ++bad;
          }
        }
        checked += std::min(block + kBlock, end) - block;
        mismatches += bad;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("checked %llu bit patterns on %u threads in %.1f s: %llu mismatches\n",
              static_cast<unsigned long long>(checked.load()), threads, seconds,
              static_cast<unsigned long long>(mismatches.load()));
  return mismatches.load() == 0 ? 0 : 1;
}
