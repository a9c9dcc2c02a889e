#pragma once

// The cells of a picture in the scan's order (column by column, each column
// from B1 toward B2), placed by the scan's stepped loops in plain double
// arithmetic: close enough to the scan's centres for comparing kernels, which
// only need the same centres for every kernel. Fresh as the scan hands them
// out, with the cycle watch's first save where the scan's comes.

#include <cmath>
#include <vector>

#include "render/kernels/kernels.h"

namespace mandel16::kernels {

struct PictureArea {
  double A1, A2, B1, B2;
  int ARES, BRES;
};

inline std::vector<EscapeCell> picture_cells(const PictureArea& area) {
  const double PA = std::fabs(area.A2 - area.A1) / area.ARES;
  const double PB = std::fabs(area.B2 - area.B1) / area.BRES;
  std::vector<EscapeCell> cells;
  for (double X = area.A1 + PA / 2; X <= area.A2 - PA / 2; X += PA) {
    for (double Y = area.B1 + PB / 2; Y <= area.B2 - PB / 2; Y += PB) {
      cells.push_back(fresh_cell(X, Y));
    }
  }
  return cells;
}

// The default picture: the whole set, 412 x 412 cells.
inline constexpr PictureArea whole_set{-2, 1, -1.5, 1.5, 412, 412};

// 412 x 412 cells in a square of side 10^-2 on the boundary in the seahorse
// valley, where cells escape late or lie inside.
inline constexpr PictureArea seahorse_valley{-0.75, -0.74, 0.105, 0.115, 412, 412};

// 100 x 100 cells in a square of side 10^-3 at (-0.74, 0.1), inside the main
// cardioid close to its cusp, where orbits settle slowly: every cell runs to
// the limit.
inline constexpr PictureArea cardioid_square{-0.7405, -0.7395, 0.0995, 0.1005, 100, 100};

}  // namespace mandel16::kernels
