// The peer that the whole program is measured against: the plain escape loop
// in doubles (z kept in doubles, none of the scan's exact rounding, no keys,
// no painting) over the same cell centres as the scan, spread over the
// process's CPUs with OpenMP, the columns handed out dynamically.
//
//   plain_loop_peer A1 A2 B1 B2 ARES BRES NMAX
//
// Its threads want binding one to a CPU (OMP_PROC_BIND=close,
// OMP_PLACES=threads in the environment, as compare_with_plain_loop runs it):
// unbound, the threads of even an empty parallel region can take milliseconds
// to meet on a guest.

#include "bench/peers/peer_picture.h"
#include "bench/plain_double_loop.h"

namespace mandel16 {
namespace {

#pragma omp declare reduction(+ : PeerTotals : omp_out += omp_in)

PeerTotals count(const PeerPicture& picture) {
  const PeerCells& cells = picture.cells;
  const auto column_count = static_cast<long>(cells.X.size());
  PeerTotals totals;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : totals)
  for (long column = 0; column < column_count; ++column)
    for (std::size_t row = 0; row < cells.Y.size(); ++row)
      totals.add(plain_double_steps(cells.X[column], cells.Y[row], picture.p.NMAX), row);
  return totals;
}

}  // namespace
}  // namespace mandel16

int main(int argc, char** argv) { return mandel16::run_peer(argc, argv, mandel16::count); }
