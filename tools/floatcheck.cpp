// Compares FloatToStr with the independent reference for every single-precision bit pattern,
// spread over all cores or over the number of threads given as the first argument. A second
// argument SLICE/SLICES checks only that slice of the patterns (1/8 is the first of eight), so
// that separate processes can share the work where threads of one process contend (a heap with
// one lock, as under Wine). Prints the count checked, the mismatches (the first few in full)
// and the time taken; exits 1 on any mismatch, 2 on a wrong argument.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FloatTextOracle.h"
#include "platform/FloatToStr.h"

int main(int argc, char** argv) {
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
                 "floatcheck: usage: floatcheck [THREADS [SLICE/SLICES]]: THREADS from 1 to 1024, SLICES a "
                 "power of two up to 4096, SLICE from 1 to SLICES\n");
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
