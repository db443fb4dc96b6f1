// SPDX-License-Identifier: Apache-2.0
// Runs every figure (or those whose name holds --filter's text) and prints each with its sides'
// times, its ratio, the spread of the ratio over the rounds and its target. Fails when a target
// is missed.
//
//   dps_bench [--filter TEXT] [--rounds N] [--sample-ms MS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner.h"

namespace dps_bench {
namespace {

struct Options {
  std::string filter;
  // Enough rounds, over about a second a figure, that a load that comes and goes on a busy
  // machine falls into a few of them rather than into most of one short figure.
  int rounds = 121;
  double sample_ms = 4;
};

// Nanoseconds per operation of one run of n operations.
double sample(const Side& side, uint64_t n) {
  if (side.enter) side.enter();
  const auto start = std::chrono::steady_clock::now();
  side.run(n);
  const auto stop = std::chrono::steady_clock::now();
  if (side.leave) side.leave();
  return std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(n);
}

// Operations that take about sample_ms: found on runs long enough that what a side's first
// operations cost more (a trace file's first pages, say) no longer counts.
uint64_t calibrate(const Side& side, double sample_ms) {
  const double wanted = sample_ms * 1e6;
  uint64_t n = 1;
  for (int settled = 0; settled < 2;) {
    const double total = sample(side, n) * static_cast<double>(n);
    if (total < wanted / 4 && n < (uint64_t{1} << 40)) {
      n *= 4;
      continue;
    }
    const double scaled = static_cast<double>(n) * wanted / total;
    n = scaled < 1 ? 1 : static_cast<uint64_t>(scaled);
    ++settled;
  }
  return n;
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t low = static_cast<size_t>(at);
  const size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

struct Result {
  double measured_ns;  // medians of the sides' samples, per operation
  double baseline_ns;
  double figure;  // median of the rounds' figures
  double low;     // the middle half of the rounds' figures lies between low and high
  double high;
};

double round_figure(Compare compare, double measured_ns, double baseline_ns) {
  switch (compare) {
    case Compare::time_ratio:
      return measured_ns / baseline_ns;
    case Compare::throughput_ratio:
      return baseline_ns / measured_ns;
    case Compare::time_difference:
      return measured_ns - baseline_ns;
  }
  return 0;
}

Result measure(const Figure& f, const Options& options) {
  if (f.setup) f.setup();
  std::vector<double> measured, baseline, figures;
  // Threads contending for a lock spread their figure widest, the more so the longer a busy
  // machine's bursts fall into one side's run only: five times the rounds, of half the length.
  const bool threads = f.compare == Compare::throughput_ratio;
  const int rounds = threads ? 5 * options.rounds : options.rounds;
  const double sample_ms = threads ? options.sample_ms / 2 : options.sample_ms;
  const uint64_t n_measured = calibrate(f.measured, sample_ms);
  const uint64_t n_baseline = calibrate(f.baseline, sample_ms);
  for (int round = -2; round < rounds; ++round) {  // two rounds to warm up
    double m, b;
    if (round % 2 == 0) {
      m = sample(f.measured, n_measured);
      b = sample(f.baseline, n_baseline);
    } else {
      b = sample(f.baseline, n_baseline);
      m = sample(f.measured, n_measured);
    }
    if (round < 0) continue;
    measured.push_back(m / static_cast<double>(f.measured.items));
    baseline.push_back(b / static_cast<double>(f.baseline.items));
    figures.push_back(round_figure(f.compare, measured.back(), baseline.back()));
  }
  if (f.teardown) f.teardown();
  return {quantile(measured, 0.5), quantile(baseline, 0.5), quantile(figures, 0.5),
          quantile(figures, 0.25), quantile(figures, 0.75)};
}

bool met(const Figure& f, double figure) {
  return f.compare == Compare::throughput_ratio ? figure >= f.target : figure <= f.target;
}

// "12.3 ns" or, for throughput, "45.6 M/s".
std::string side_text(const Figure& f, double ns_per_item) {
  char text[32];
  if (f.compare == Compare::throughput_ratio) {
    std::snprintf(text, sizeof text, "%.1f M/s", 1e3 / ns_per_item);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", ns_per_item);
  }
  return text;
}

std::string figure_text(const Figure& f, double value) {
  char text[32];
  if (f.compare == Compare::time_difference) {
    std::snprintf(text, sizeof text, "%+.0f ns", value);
  } else {
    std::snprintf(text, sizeof text, "%.2f", value);
  }
  return text;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--filter") == 0) {
      options.filter = argv[i + 1];
    } else if (std::strcmp(argv[i], "--rounds") == 0) {
      options.rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--sample-ms") == 0) {
      options.sample_ms = std::max(0.1, std::atof(argv[i + 1]));
    } else {
      std::fprintf(stderr, "usage: dps_bench [--filter TEXT] [--rounds N] [--sample-ms MS]\n");
      std::exit(2);
    }
  }
  return options;
}

}  // namespace
}  // namespace dps_bench

int main(int argc, char** argv) {
  using namespace dps_bench;
  const Options options = parse(argc, argv);
  std::vector<Figure> figures;
  add_exchange_figures(figures);
  add_query_figures(figures);
  add_io_data_len_figures(figures);
  add_trace_figures(figures);
  add_thread_figures(figures);

  std::printf(
      "%d rounds of about %.1f ms a side (the thread figure: %d of %.1f ms); the figure is the "
      "median over the rounds, and the middle half of the rounds lie in its spread\n\n",
      options.rounds, options.sample_ms, 5 * options.rounds, options.sample_ms / 2);
  std::printf("%-72s %11s %11s %8s %-21s %s\n", "figure", "measured", "baseline", "figure",
              "spread", "target");
  int missed = 0;
  for (const Figure& f : figures) {
    if (f.what.find(options.filter) == std::string::npos) continue;
    const Result r = measure(f, options);
    const bool ok = met(f, r.figure);
    if (!ok) ++missed;
    const std::string spread = figure_text(f, r.low) + " to " + figure_text(f, r.high);
    const char* relation = f.compare == Compare::throughput_ratio ? ">=" : "<=";
    std::printf("%-72s %11s %11s %8s %-21s %s %s%s\n", f.what.c_str(),
                side_text(f, r.measured_ns).c_str(), side_text(f, r.baseline_ns).c_str(),
                figure_text(f, r.figure).c_str(), spread.c_str(), relation,
                figure_text(f, f.target).c_str(), ok ? "" : "  MISSED");
    std::fflush(stdout);
  }
  std::printf("\n%s\n", missed == 0 ? "every target met" : "targets missed");
  return missed == 0 ? 0 : 1;
}
