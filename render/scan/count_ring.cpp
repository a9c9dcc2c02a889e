#include "render/scan/count_ring.h"


#include <algorithm>
#include <span>

namespace mandel16 {
namespace {

// Between two kernel calls a worker publishes its batch's progress and looks
// whether it is to stop. A call advances each cell of the batch by at most this
// many steps, about a million steps for a full batch: a millisecond or two, so
// that the program's end never waits long for the workers.
constexpr std::uint64_t steps_per_call = 1 << 14;

// How long a thread that has nothing to do stays awake before it sleeps: long
// enough to bridge the gaps between the drawing thread's runs of batches, short
// enough that the threads are soon asleep once a picture's counts are done or
// its painting is the slower part.
constexpr auto awake_wait = std::chrono::microseconds(200);

// Waking a sleeping worker costs the drawing thread a system call: it wakes
// one only once this many batches wait untaken, or when it must wait for a
// count itself.
constexpr std::uint64_t batches_worth_a_wake = 4;

// Waits awake, a few hundred cycles at a time, until `ready` holds or
// `until` has passed; true when it holds.
template <class Ready>
bool wait_awake(CountRing::Clock::time_point until, Ready ready) {
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (ready()) return true;
#if defined(__x86_64__)
      __builtin_ia32_pause();
#endif
    }
    if (CountRing::Clock::now() >= until) return ready();
  }
}

// The outcomes that the drawing thread reads lie in lines of the workers'
// caches, and a load from such a line waits until it has come over. Asked for
// ahead, the lines come together instead of one after the other.
void prefetch_for_reading(const void* begin, std::size_t bytes) {
  const char* line = static_cast<const char*>(begin);
  for (const char* const end = line + bytes; line < end; line += 64)
    __builtin_prefetch(line, 0, 3);
}

}  // namespace

void CellBatch::add(const CellCentre& centre) {
  runs[run_count++] = CellRun{.X = centre.X, .Y = centre.Y, .first_row = centre.row};
  ++size;
}

std::size_t CellBatch::add(double X, std::size_t first_row, std::span<const double> repeated_Y) {
  const std::size_t count = std::min(room(), repeated_Y.size());
  runs[run_count++] = CellRun{
      .X = X, .repeated_Y = repeated_Y.data(), .first_row = first_row, .count = count};
  size += count;
  return count;
}

CellCentre CellBatch::centre(std::size_t index) const {
  std::size_t r = 0;
  for (; index >= runs[r].count; ++r) index -= runs[r].count;
  const CellRun& run = runs[r];
  return CellCentre{run.X, run.repeated_Y ? run.repeated_Y[index] : run.Y, run.first_row + index};
}

CountRing::CountRing(WorkerTeam& workers, std::size_t ring_size, float NMAX,
                                 const CellPlacer& placer)
    : kernel_(kernels::fastest_kernel()),
      run_{.NMAX = NMAX,
           .step_budget = steps_per_call,
           .watch_cycles = true,
           .method = kernels::StepMethod::certified},
      placer_(placer),
      ring_(ring_size),
      workers_(workers) {
  workers_.begin(*this);
}

CountRing::~CountRing() {
  {
    const std::lock_guard lock(sleep_mutex_);
    stopping_ = true;
  }
  work_handed_out_.notify_all();
  workers_.end();
}

CellBatch& CountRing::batch_to_fill() {
  const std::uint64_t ticket = handed_out();
  CellBatch& b = batch(ticket);
  const auto let_go = [&] { return !b.out.load(std::memory_order_acquire); };
  if (!let_go()) drawing_thread_waits(ticket - ring_.size(), Clock::time_point::max(), let_go);
  // The worker has let go: the batch is the drawing thread's alone until it is
  // handed out.
  b.size = 0;
  b.run_count = 0;
  return b;
}

void CountRing::hand_out() {
  const std::uint64_t ticket = handed_out();
  batch(ticket).out.store(true, std::memory_order_relaxed);
  // A plain store: one that waited for the stores before it to reach the
  // other cores would cost more than the batch's cells. A worker that goes to
  // sleep just now may miss it, and is woken by a later batch or when the
  // drawing thread waits for a count (wait_for_count).
  handed_out_.store(ticket + 1, std::memory_order_release);
  if (sleeping_workers_.load(std::memory_order_relaxed) > 0 &&
      ticket + 1 - claimed_.load(std::memory_order_relaxed) >= batches_worth_a_wake)
    wake_a_worker();
}

void CountRing::wake_a_worker() {
  // Against a worker going to sleep at this moment: it counts itself asleep
  // before it looks for a batch a last time.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (sleeping_workers_.load(std::memory_order_relaxed) == 0) return;
  const std::lock_guard lock(sleep_mutex_);
  work_handed_out_.notify_one();
}

void CountRing::prefetch_outcomes(std::uint64_t ticket) {
  const CellBatch& b = batch(ticket);
  prefetch_for_reading(&b.outcomes, sizeof b.outcomes);
}

bool CountRing::wait_for_count(std::uint64_t ticket, std::size_t index,
                                     Clock::time_point deadline) {
  const CellOutcome& outcome = batch(ticket).outcomes[index];
  const auto known = [&] { return counted(outcome.status(ticket)); };
  if (known()) return true;
  if (claimed_.load(std::memory_order_relaxed) < handed_out()) wake_a_worker();
  if (wait_awake(std::min(deadline, Clock::now() + awake_wait), known)) return true;
  return drawing_thread_waits(ticket, deadline, known);
}

template <class Ready>
bool CountRing::drawing_thread_waits(std::uint64_t ticket, Clock::time_point deadline,
                                           Ready ready) {
  std::unique_lock lock(sleep_mutex_);
  awaited_.store(ticket, std::memory_order_seq_cst);
  // Against a worker publishing at this moment: it publishes before it looks
  // whether the drawing thread sleeps.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const bool holds = progress_.wait_until(lock, deadline, ready);
  awaited_.store(no_ticket, std::memory_order_relaxed);
  return holds;
}

void CountRing::work() {
  CellPlacer placer = placer_;
  for (;;) {
    std::uint64_t ticket = 0;
    if (claim(ticket))
      iterate(ticket, placer);
    else if (!wait_for_batch())
      return;
  }
}

bool CountRing::claim(std::uint64_t& ticket) {
  ticket = claimed_.load(std::memory_order_relaxed);
  std::uint64_t available = handed_out_.load(std::memory_order_acquire);
  while (ticket < available) {
    if (claimed_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) {
      // More batches than this one: a sleeper may take them.
      if (ticket + 1 < available) wake_a_worker();
      return true;
    }
    available = handed_out_.load(std::memory_order_acquire);
  }
  return false;
}

bool CountRing::wait_for_batch() {
  const auto ready = [&] {
    return stopping_.load(std::memory_order_relaxed) ||
           claimed_.load(std::memory_order_relaxed) <
               handed_out_.load(std::memory_order_seq_cst);
  };
  if (!wait_awake(Clock::now() + awake_wait, ready)) {
    std::unique_lock lock(sleep_mutex_);
    sleeping_workers_.fetch_add(1, std::memory_order_seq_cst);
    work_handed_out_.wait(lock, ready);
    sleeping_workers_.fetch_sub(1, std::memory_order_relaxed);
  }
  return !stopping_.load(std::memory_order_relaxed);
}

void CountRing::iterate(std::uint64_t ticket, CellPlacer& placer) {
  CellBatch& b = batch(ticket);
  // The centres and the iteration state stay with the worker.
  std::array<CellCentre, CellBatch::capacity> centres;
  std::array<kernels::EscapeCell, CellBatch::capacity> state;
  std::size_t filled = 0;
  b.for_each_centre([&](const CellCentre& centre) {
    centres[filled] = centre;
    state[filled++] = kernels::EscapeCell{.X = centre.X, .Y = centre.Y};
  });
  const std::span<kernels::EscapeCell> cells(state.data(), b.size);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    b.steps[i].store(0, std::memory_order_relaxed);
    b.outcomes[i].set_status(ticket, kernels::CellStatus::running);
  }
  for (;;) {
    kernels::iterate_cells(kernel_, cells, run_);
    const Published published = publish(ticket, centres, cells, placer);
    if (published.all_settled || stopping_.load(std::memory_order_relaxed)) break;
    if (published.settled_any) tell_drawing_thread(ticket);
  }
  // The drawing thread may wait on this batch's cells or on its place in the ring.
  b.out.store(false, std::memory_order_release);
  tell_drawing_thread(ticket);
}

CountRing::Published CountRing::publish(std::uint64_t ticket,
                                                    std::span<const CellCentre> centres,
                                                    std::span<const kernels::EscapeCell> cells,
                                                    CellPlacer& placer) {
  CellBatch& b = batch(ticket);
  Published published;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    CellOutcome& outcome = b.outcomes[i];
    // Only this worker stores into the outcomes while the batch is out.
    if (outcome.status(ticket) != kernels::CellStatus::running) continue;
    const kernels::EscapeCell& cell = cells[i];
    b.steps[i].store(cell.steps, std::memory_order_relaxed);
    if (cell.status == kernels::CellStatus::running) {
      published.all_settled = false;
      continue;
    }
    outcome.I = cell.I;
    b.failure_sites[i] = cell.failure_site;
    if (cell.status == kernels::CellStatus::finished)
      outcome.placement = placer.place(centres[i], cell.I);
    outcome.set_status(ticket, cell.status);
    published.settled_any = true;
  }
  return published;
}

void CountRing::tell_drawing_thread(std::uint64_t ticket) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (awaited_.load(std::memory_order_relaxed) != ticket) return;
  const std::lock_guard lock(sleep_mutex_);
  progress_.notify_one();
}

}  // namespace mandel16
