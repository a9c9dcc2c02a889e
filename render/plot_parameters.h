#pragma once

#include "core/text.h"

namespace mandel16 {

// The record of one picture: the dialog fills it, the scan and the grid read it.
struct PlotParameters {
  double A1 = 0, A2 = 0, B1 = 0, B2 = 0;  // the typed bounds
  double DA = 0, DB = 0;                  // the signed spans A2 - A1 and B2 - B1
  float ARES = 0, BRES = 0;               // cells across and down, as typed
  float NMAX = 0;                         // the iteration limit, as typed
  Text GRADE;                             // "Y" asks for the grid
  Text LINEPOINT;                         // "P" paints points, anything else boxes
};

}  // namespace mandel16
