// The program beside a plain FLTK program with the same window, buttons and texts, and beside the
// floor (raw Xlib and one Xft font), on one Xvfb, in rounds: each round runs the three once, in
// an order that turns round by round. Then the program in a terminal beside plain ncurses. Prints
// Markdown tables: medians with their quartiles, ratios with a 95 % interval, and the goals.
// Usage: gui_bench ARRAYS REFERENCE FLOOR PLAIN_CURSES [ROUNDS] [LATER-CLICKS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FormPlaces.h"
#include "ProgramRun.h"
#include "Statistics.h"
#include "TerminalStart.h"
#include "XDriver.h"
#include "XServerProcess.h"

namespace {

using bench::Sample;

// The server is started at this density and the form's layout is computed from it, so both must
// use the one value for the measured window to be where the driver expects it.
constexpr int kPixelsPerInch = 120;

// Keeps the order of the samples, so element i of the result belongs to round i for whichever
// program is asked about. The member pointer lets one function serve the times and the memory
// figures.
std::vector<double> Field(const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> values;
  for (const Sample& s : samples) values.push_back(s.*field);
  return values;
}

const char* Met(bool met) { return met ? "met" : "**not met**"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: gui_bench ARRAYS REFERENCE FLOOR PLAIN_CURSES [ROUNDS] [LATER-CLICKS]\n");
    return 2;
  }
  // The position here is the index into samples below: 0 is arrays, 1 plain FLTK, 2 the floor. The
  // tables rely on that order.
  const std::string programs[] = {argv[1], argv[2], argv[3]};
  const std::string plain_curses = argv[4];
  const int rounds = argc > 5 ? std::atoi(argv[5]) : 21;
  const int later_clicks = argc > 6 ? std::atoi(argv[6]) : 20;
  // atoi gives 0 for text that is not a number, so a mistyped count such as "abc" ends here too.
  if (rounds < 2 || later_clicks < 1) {
    std::fprintf(stderr, "gui_bench: at least 2 rounds and 1 later click\n");
    return 2;
  }
  try {
    // Read before the server starts and again after the last terminal run, so the two loads
    // enclose all the measuring.
    const double load_before = bench::LoadAverage();
    std::vector<Sample> samples[3];
    {
      // The enclosing block ends the server before the terminal runs begin. The driver is declared
      // second and so is destroyed first, while its display still exists.
      xdrive::XServerProcess server(kPixelsPerInch);
      xdrive::XDriver x(server.Display());
      const platform::WindowLayout main_form = places::MainFormOnScreen(kPixelsPerInch);
      for (int round = 0; round < rounds; ++round)
        for (int turn = 0; turn < 3; ++turn) {
          // Round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1. Over three rounds
          // each program has each place once, so what a run leaves behind for the next is spread
          // over the three; 21 rounds give each place 7 times.
          const int which = (round + turn) % 3;
          samples[which].push_back(bench::MeasureRun(programs[which], server.Display(), x, main_form, later_clicks));
        }
    }
    std::vector<double> terminal_ours, terminal_plain;
    for (int round = 0; round < rounds; ++round) {
      const bool ours_first = round % 2 == 0;
      for (int turn = 0; turn < 2; ++turn) {
        // True on turn 0 of even rounds and on turn 1 of odd ones, so each round adds one value to
        // each vector and the two stay equally long. With 21 rounds arrays goes first 11 times,
        // the plain program 10.
        if ((turn == 0) == ours_first) {
          terminal_ours.push_back(bench::TerminalStartMilliseconds(programs[0], "Button2"));
        } else {
          terminal_plain.push_back(bench::TerminalStartMilliseconds(plain_curses, "Button2"));
        }
      }
    }

    const double load_after = bench::LoadAverage();
    const auto& ours = samples[0];
    const auto& plain = samples[1];
    const auto& floor = samples[2];
    std::printf("Xvfb at %d pixels per inch, no window manager; %d rounds, each of arrays, plain FLTK and the floor "
                "in turn (the order turning round by round); %d later clicks a run, of each button in turn.\n",
                kPixelsPerInch, rounds, later_clicks);
    std::printf("Times: median (quartiles) over the rounds; a run's later clicks count as their median. "
                "Ratios: of the medians, with a 95 %% interval from resampling the rounds. "
                "Load average of the machine (%u cores): %.1f before, %.1f after.\n\n",
                std::thread::hardware_concurrency(), load_before, load_after);
    std::printf("| figure | arrays | plain FLTK | floor | arrays / plain FLTK | arrays / floor | goal | |\n");
    std::printf("| --- | --- | --- | --- | --- | --- | --- | --- |\n");
    struct TimeRow {
      const char* name;
      double Sample::*field;
      const char* goal;
      // Takes the median of arrays and its ratios to the other two programs; each goal uses the
      // arguments it needs.
      std::function<bool(double median, const bench::Ratio& plain, const bench::Ratio& floor)> met;
    };
    // The goal's text and its test are written separately, so a changed limit must be changed in
    // both. Medians of 20 ms for arrays, 30 for plain FLTK and 16 for the floor give ratios of
    // 0.67 and 1.25, which meet the first goal.
    const TimeRow rows[] = {
        {"start to painted window, ms", &Sample::start_ms, "<= 0.7 plain, <= 1.3 floor",
         [](double, const bench::Ratio& p, const bench::Ratio& f) { return p.value <= 0.7 && f.value <= 1.3; }},
        {"first click to message mapped, ms", &Sample::first_click_ms, "<= 0.8 ms",
         [](double m, const bench::Ratio&, const bench::Ratio&) { return m <= 0.8; }},
        {"later click to message mapped, ms", &Sample::later_click_ms, "<= 1.0 plain, <= 1.2 floor",
         [](double, const bench::Ratio& p, const bench::Ratio& f) { return p.value <= 1.0 && f.value <= 1.2; }},
    };
    for (const TimeRow& row : rows) {
      const bench::Spread spread = bench::Summarise(Field(ours, row.field));
      // The interval is printed with the ratio but does not decide the goal: the tests look at
      // value alone.
      const bench::Ratio to_plain = bench::MedianRatio(Field(ours, row.field), Field(plain, row.field));
      const bench::Ratio to_floor = bench::MedianRatio(Field(ours, row.field), Field(floor, row.field));
      // The click goals are about a millisecond or less, where one decimal would hide the
      // differences.
      const int decimals = row.field == &Sample::start_ms ? 1 : 3;
      std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", row.name, bench::Format(spread, decimals).c_str(),
                  bench::Format(bench::Summarise(Field(plain, row.field)), decimals).c_str(),
                  bench::Format(bench::Summarise(Field(floor, row.field)), decimals).c_str(),
                  bench::Format(to_plain).c_str(), bench::Format(to_floor).c_str(), row.goal,
                  Met(row.met(spread.median, to_plain, to_floor)));
    }
    struct MemoryRow {
      const char* name;
      double Sample::*field;
      const char* goal;
      double allowance;  // how far above the plain program's median the goal allows, MiB
    };
    // A negative allowance marks a figure without a goal, whose last cell stays empty. With 0.3, a
    // median of 10.25 MiB against a plain 10.00 passes, since the limit is 10.30.
    const MemoryRow memory[] = {
        {"RssAnon, message open, MiB", &Sample::anonymous_mib, "<= plain", 0.0},
        {"Pss, message open, MiB", &Sample::proportional_mib, "<= plain + 0.3 MiB", 0.3},
        {"VmHWM after the session, MiB", &Sample::peak_mib, "", -1},
    };
    std::printf("\n| memory | arrays | plain FLTK | floor | arrays − plain FLTK | arrays − floor | goal | |\n");
    std::printf("| --- | --- | --- | --- | --- | --- | --- | --- |\n");
    for (const MemoryRow& row : memory) {
      const double ours_median = bench::Median(Field(ours, row.field));
      const double plain_median = bench::Median(Field(plain, row.field));
      const double floor_median = bench::Median(Field(floor, row.field));
      // The differences are between medians, not medians of each round's difference. The goal is
      // tested on unrounded values: with no allowance, 0.004 MiB too much prints as +0.00 and is
      // still not met.
      std::printf("| %s | %s | %s | %s | %+.2f | %+.2f | %s | %s |\n", row.name,
                  bench::Format(bench::Summarise(Field(ours, row.field)), 2).c_str(),
                  bench::Format(bench::Summarise(Field(plain, row.field)), 2).c_str(),
                  bench::Format(bench::Summarise(Field(floor, row.field)), 2).c_str(), ours_median - plain_median,
                  ours_median - floor_median, row.goal,
                  row.allowance < 0 ? "" : Met(ours_median <= plain_median + row.allowance));
    }
    const bench::Ratio terminal = bench::MedianRatio(terminal_ours, terminal_plain);
    std::printf("\nA pseudo-terminal of 80 by 24 cells, TERM=xterm-256color, no display; %d rounds, alternating. "
                "From fork to the last byte of the first screen (the output then quiet for 300 ms).\n\n",
                rounds);
    std::printf("| figure | arrays | plain ncurses | arrays / plain ncurses | goal | |\n");
    std::printf("| --- | --- | --- | --- | --- | --- |\n");
    std::printf("| start to first screen drawn, ms | %s | %s | %s | <= 1.2 | %s |\n",
                bench::Format(bench::Summarise(terminal_ours), 2).c_str(),
                bench::Format(bench::Summarise(terminal_plain), 2).c_str(), bench::Format(terminal).c_str(),
                Met(terminal.value <= 1.2));
  } catch (const std::exception& failure) {
    // Printing starts only after the last measurement, so a run that throws leaves standard output
    // without a partial table. Status 1 is a failed measurement, 2 a wrong command line.
    std::fprintf(stderr, "gui_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
