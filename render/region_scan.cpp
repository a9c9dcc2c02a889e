/*
 * Explicitly instantiates the region scan that polls for Esc.
 */
#include "render/region_scan.h"

namespace mandel16 {

template void scan_region<EscKeyPoll>(Machine&, const PlotParameters&);

}  // namespace mandel16
