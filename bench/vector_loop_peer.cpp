// The second peer: what a user who needs no exactness would run. The plain
// loop's doubles in vector lanes (AVX-512 where the processor has it, else
// AVX2 with FMA, else the compiler's generic vectors), fused multiply-adds,
// no periodicity check, over the same cell centres as the scan; OpenMP
// threads, bound one to a CPU, each keep their lanes full with cells of the
// whole columns they take one after another.
//
//   vector_loop_peer A1 A2 B1 B2 ARES BRES NMAX
//
// Prints what plain_loop_peer prints; the counts may differ from its by a step
// at a few cells, where a fused operation rounds otherwise. Like it, its
// threads want binding (OMP_PROC_BIND=close, OMP_PLACES=threads).

#include <vector>

#include "bench/peers/peer_picture.h"
#include "bench/peers/vector_escape_loop.h"

namespace mandel16 {
namespace {

#pragma omp declare reduction(+ : PeerTotals : omp_out += omp_in)

PeerTotals count(const PeerPicture& picture) {
  const PeerCells& cells = picture.cells;
  std::vector<std::uint64_t> steps(cells.count());
  ColumnQueue columns(cells, steps);
  const VectorEscapeLoop loop = runnable_vector_escape_loops().front().loop;
  const std::uint64_t limit = plain_loop_limit(picture.p.NMAX);
  const auto column_count = static_cast<long>(cells.X.size());
  PeerTotals totals;
#pragma omp parallel reduction(+ : totals)
  {
    loop(columns, limit);
#pragma omp barrier
#pragma omp for schedule(static)
    for (long column = 0; column < column_count; ++column)
      for (std::size_t row = 0; row < cells.Y.size(); ++row)
        totals.add(steps[cells.index(column, row)], row);
  }
  return totals;
}

}  // namespace
}  // namespace mandel16

int main(int argc, char** argv) { return mandel16::run_peer(argc, argv, mandel16::count); }
