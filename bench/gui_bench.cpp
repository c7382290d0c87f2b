// Start time, click-to-message time and memory of the program beside a plain FLTK program with
// the same window, buttons and texts, on one Xvfb, alternating run by run. Prints a Markdown
// table of medians and min–max spreads.
// Usage: gui_bench PROGRAM REFERENCE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "XDriver.h"
#include "XServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Sample {
  double start_ms;
  double click_ms;
  long open_kib;
  long peak_kib;
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Window Need(std::optional<Window> window, const char* what) {
  if (!window) throw std::runtime_error(std::string("timed out waiting for ") + what);
  return *window;
}

// Dismisses the message `window` with Enter, the pointer over it.
void Dismiss(xdrive::XDriver& x, Window window, const std::string& program) {
  // As a person would: read the message once it shows, then press Enter.
  x.WaitPainted(window, 0, 0, 60, 40, 5s);
  x.MovePointer(window, 5, 5);
  x.Key("Return");
  if (!x.WaitForUnmap(window, 5s)) throw std::runtime_error("a message of " + program + " did not close");
}

Sample Measure(const std::string& program, const std::string& display, xdrive::XDriver& x, int session_clicks) {
  Sample sample{};
  const auto started = Clock::now();
  xdrive::ChildProcess child({program}, display);
  const Window main = Need(x.WaitForMap("Form1", 10s), "the main window");
  if (!x.WaitPainted(main, 32, 16, 75, 25, 10s)) throw std::runtime_error("Button1 was never drawn");
  sample.start_ms = Milliseconds(Clock::now() - started);

  std::this_thread::sleep_for(200ms);  // let it settle before the click
  x.MovePointer(main, 69, 28);
  std::this_thread::sleep_for(50ms);
  x.ButtonDown();
  std::this_thread::sleep_for(5ms);
  const auto clicked = Clock::now();  // a button acts when it is released
  x.ButtonUp();
  Window message = Need(x.WaitForMap("arrays", 10s), "the message");
  sample.click_ms = Milliseconds(Clock::now() - clicked);
  std::this_thread::sleep_for(100ms);
  sample.open_kib = child.ResidentKiB();
  Dismiss(x, message, program);
  for (int i = 0; i < 2; ++i) Dismiss(x, Need(x.WaitForMap("arrays", 10s), "a message"), program);

  // A session: clicks of each button, every message dismissed.
  for (int i = 0; i < session_clicks; ++i) {
    x.Click(main, 69, 28);
    for (int m = 0; m < 3; ++m) Dismiss(x, Need(x.WaitForMap("arrays", 10s), "a message"), program);
    x.Click(main, 157, 28);
    Dismiss(x, Need(x.WaitForMap("arrays", 10s), "a message"), program);
  }
  sample.peak_kib = child.PeakResidentKiB();
  x.Close(main);
  if (!child.Wait(10s)) throw std::runtime_error(program + " did not end when its window was closed");
  return sample;
}

template <class F>
std::string Summary(std::vector<Sample> samples, F field, const char* format) {
  std::vector<double> values;
  for (const auto& s : samples) values.push_back(field(s));
  std::sort(values.begin(), values.end());
  const double median = values.size() % 2 ? values[values.size() / 2]
                                          : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
  char text[128];
  std::snprintf(text, sizeof text, format, median, values.front(), values.back());
  return text;
}

template <class F>
double Median(std::vector<Sample> samples, F field) {
  std::vector<double> values;
  for (const auto& s : samples) values.push_back(field(s));
  std::sort(values.begin(), values.end());
  return values.size() % 2 ? values[values.size() / 2] : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gui_bench PROGRAM REFERENCE [RUNS] [SESSION-CLICKS]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 11;
  const int clicks = argc > 4 ? std::atoi(argv[4]) : 100;
  try {
    xdrive::XServerProcess server(120);
    xdrive::XDriver x(server.Display());
    std::vector<Sample> ours, reference;
    for (int run = 0; run < runs; ++run) {
      ours.push_back(Measure(argv[1], server.Display(), x, clicks));
      reference.push_back(Measure(argv[2], server.Display(), x, clicks));
    }
    const auto start = [](const Sample& s) { return s.start_ms; };
    const auto click = [](const Sample& s) { return s.click_ms; };
    const auto open = [](const Sample& s) { return s.open_kib / 1024.0; };
    const auto peak = [](const Sample& s) { return s.peak_kib / 1024.0; };
    std::printf("%d runs each, alternating; %d clicks of each button for the peak.\n\n", runs, clicks);
    std::printf("| figure | arrays: median (min–max) | reference: median (min–max) | ratio | goal |\n");
    std::printf("| --- | --- | --- | --- | --- |\n");
    std::printf("| start to painted window | %s | %s | %.2f | <= 1.1 |\n", Summary(ours, start, "%.1f ms (%.1f–%.1f)").c_str(),
                Summary(reference, start, "%.1f ms (%.1f–%.1f)").c_str(), Median(ours, start) / Median(reference, start));
    std::printf("| click to message mapped | %s | %s | %.2f | <= 1.2, < 5 ms |\n",
                Summary(ours, click, "%.2f ms (%.2f–%.2f)").c_str(), Summary(reference, click, "%.2f ms (%.2f–%.2f)").c_str(),
                Median(ours, click) / Median(reference, click));
    std::printf("| resident, message open | %s | %s | %+.2f MiB | <= +1 MiB |\n",
                Summary(ours, open, "%.2f MiB (%.2f–%.2f)").c_str(), Summary(reference, open, "%.2f MiB (%.2f–%.2f)").c_str(),
                Median(ours, open) - Median(reference, open));
    std::printf("| peak resident, session | %s | %s | %+.2f MiB | <= +1 MiB |\n",
                Summary(ours, peak, "%.2f MiB (%.2f–%.2f)").c_str(), Summary(reference, peak, "%.2f MiB (%.2f–%.2f)").c_str(),
                Median(ours, peak) - Median(reference, peak));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "gui_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
