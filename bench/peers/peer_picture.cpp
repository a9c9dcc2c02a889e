/*
 * Turns seven command-line numbers into a picture, has a peer count it and prints the totals.
 * run_peer parses the arguments first, then peer_cells walks the scan's own cell centres on a
 * headless machine, and only then does the peer's count function run. The centres are reduced to
 * one X per column and one Y per row, which holds only while the columns agree, so a mismatch
 * throws.
 */
#include "bench/peers/peer_picture.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "platform/headless_platform.h"
#include "render/scan/cell_centres.h"
#include "screen/machine.h"

namespace mandel16 {

PeerCells peer_cells(const PlotParameters& p) {
  HeadlessPlatform platform;
  Machine m(platform);
  PeerCells cells;
  CellCentres centres(m, p);
  for (;;) {
    // A column that repeats the first: its rows are known.
    if (const auto repeated = centres.repeated_cells()) {
      // A repeat must end at the row where the first column ended: with 61 rows known, one
      // starting at row 1 must hold 60.
      if (repeated->first_row + repeated->Y.size() != cells.Y.size())
        throw std::runtime_error("the columns differ");
      centres.take_repeated_cells();
    }
    const std::optional<CellCentre> centre = centres.next();
    if (!centre) break;
    if (centre->row == 0) cells.X.push_back(centre->X);
    // While only one X is known, the first column is still being recorded. Later columns are
    // compared with it exactly, the range test coming first so that the index stays valid.
    if (cells.X.size() == 1)
      cells.Y.push_back(centre->Y);
    else if (centre->row >= cells.Y.size() || cells.Y[centre->row] != centre->Y)
      throw std::runtime_error("the columns differ");
  }
  return cells;
}

namespace {

std::optional<PeerPicture> peer_picture(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s A1 A2 B1 B2 ARES BRES NMAX\n", argc > 0 ? argv[0] : "peer");
    return std::nullopt;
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
  return PeerPicture{p, peer_cells(p)};
}

}  // namespace

int run_peer(int argc, char** argv, PeerTotals (*count)(const PeerPicture& picture)) {
  const std::optional<PeerPicture> picture = peer_picture(argc, argv);
  if (!picture) return 2;
  const PeerTotals totals = count(*picture);
  std::printf("steps %llu checksum %llu\n", static_cast<unsigned long long>(totals.steps),
              static_cast<unsigned long long>(totals.checksum));
  return 0;
}

}  // namespace mandel16
