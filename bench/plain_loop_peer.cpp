// The peer that the whole program is measured against: the plain escape loop
// in doubles (z kept in doubles, none of the scan's exact rounding, no keys,
// no painting) over the same cell centres as the scan, spread over the
// process's CPUs with OpenMP, the columns handed out dynamically.
//
//   plain_loop_peer A1 A2 B1 B2 ARES BRES NMAX
//
// Prints the number of steps taken and a checksum of the counts, so that the
// loop cannot be left out; the caller times the whole process.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "bench/plain_double_loop.h"
#include "platform/headless_platform.h"
#include "render/scan/cell_centres.h"
#include "render/plot_parameters.h"
#include "screen/machine.h"

namespace mandel16 {
namespace {

struct Column {
  double X;
  std::vector<double> Y;
};

std::vector<Column> columns_of(const PlotParameters& p) {
  HeadlessPlatform platform;
  Machine m(platform);
  std::vector<Column> columns;
  CellCentres centres(m, p);
  while (const std::optional<CellCentre> centre = centres.next()) {
    if (centre->row == 0) columns.push_back({centre->X, {}});
    columns.back().Y.push_back(centre->Y);
  }
  return columns;
}

int run(int argc, char** argv) {
  if (argc != 8) {
    std::fputs("usage: plain_loop_peer A1 A2 B1 B2 ARES BRES NMAX\n", stderr);
    return 2;
  }
  PlotParameters p;
  p.A1 = std::strtod(argv[1], nullptr);
  p.A2 = std::strtod(argv[2], nullptr);
  p.B1 = std::strtod(argv[3], nullptr);
  p.B2 = std::strtod(argv[4], nullptr);
  p.DA = p.A2 - p.A1;
  p.DB = p.B2 - p.B1;
  p.ARES = std::strtof(argv[5], nullptr);
  p.BRES = std::strtof(argv[6], nullptr);
  p.NMAX = std::strtof(argv[7], nullptr);
  const std::vector<Column> columns = columns_of(p);
  const auto column_count = static_cast<long>(columns.size());
  std::uint64_t steps = 0, checksum = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : steps, checksum)
  for (long c = 0; c < column_count; ++c) {
    for (std::size_t row = 0; row < columns[c].Y.size(); ++row) {
      const std::uint64_t s = plain_double_steps(columns[c].X, columns[c].Y[row], p.NMAX);
      steps += s;
      checksum += s * (row + 1);
    }
  }
  std::printf("steps %llu checksum %llu\n", static_cast<unsigned long long>(steps),
              static_cast<unsigned long long>(checksum));
  return 0;
}

}  // namespace
}  // namespace mandel16

int main(int argc, char** argv) { return mandel16::run(argc, argv); }
