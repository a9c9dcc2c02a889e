#pragma once

// What the peers of compare_with_plain_loop share: the picture from their
// arguments, its cell centres in the scan's order, and what they print: the
// steps taken and a checksum of the counts, so that the loop cannot be left
// out; the caller times the whole process.
//
//   PEER A1 A2 B1 B2 ARES BRES NMAX

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/plot_parameters.h"

namespace mandel16 {

// The cell centres of a picture as the scan visits them: column after column,
// top to bottom in each. Every column has the same rows.
struct PeerCells {
  std::vector<double> X;  // column by column
  std::vector<double> Y;  // row by row
  std::size_t count() const { return X.size() * Y.size(); }
  // Cells are numbered column after column.
  std::size_t index(std::size_t column, std::size_t row) const { return column * Y.size() + row; }
};

// Throws std::runtime_error for a picture whose columns differ (one of more
// rows than the scan keeps).
PeerCells peer_cells(const PlotParameters& p);

struct PeerPicture {
  PlotParameters p;
  PeerCells cells;
};

// What a peer's counts add up to: the steps taken, and a sum that weighs each
// cell's steps by its row, so that no part of the loop can be left out.
struct PeerTotals {
  std::uint64_t steps = 0, checksum = 0;
  void add(std::uint64_t cell_steps, std::size_t row) {
    steps += cell_steps;
    checksum += cell_steps * (row + 1);
  }
  PeerTotals& operator+=(const PeerTotals& other) {
    steps += other.steps;
    checksum += other.checksum;
    return *this;
  }
};

// A peer's main: counts the picture typed as arguments with `count` and
// prints its totals; without seven arguments, a usage line on stderr and 2.
int run_peer(int argc, char** argv, PeerTotals (*count)(const PeerPicture& picture));

}  // namespace mandel16
