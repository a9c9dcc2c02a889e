/*
 * Holds the EscKeyPoll instantiation of the scan that the header declares extern.
 */
#include "render/scan/sequential_scan.h"

namespace mandel16 {

template void scan_region_sequentially<EscKeyPoll>(Machine&, const PlotParameters&);

}  // namespace mandel16
