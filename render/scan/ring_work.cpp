#include "render/scan/private/ring_work.h"

#include <algorithm>

namespace mandel16 {
namespace {

// Between two kernel calls a worker publishes its batches' progress and looks
// whether it is to stop. A call advances the cells of the batches taken by
// about a million steps at most, each by this many over the number of
// batches: so that the program's end never waits long
// for the workers, and the drawing thread, iterating batches itself, looks at
// the keyboard and the window within a frame.
constexpr std::uint64_t steps_per_call = (1 << 20) / CellBatch::capacity;

// Waking a sleeping thread takes longer than a batch of the shallow picture
// takes to count. So where every thread of the scan
// has a CPU of its own, and a thread that looks again and again keeps no
// other thread of the scan off a CPU, a thread with nothing to do looks for
// this long before it sleeps; elsewhere it sleeps at once.
constexpr auto brief_wait = std::chrono::microseconds(50);

// Whether `ready` holds within the brief wait.
template <class Ready>
bool holds_soon(Ready ready) {
  const RingWork::Clock::time_point until = RingWork::Clock::now() + brief_wait;
  for (;;) {
    for (int look = 0; look < 64; ++look)
      if (ready()) return true;
    if (RingWork::Clock::now() >= until) return ready();
  }
}

// Lines that another thread's cache holds: a load or a store waits until the
// line has come over. Asked for ahead, the lines come together instead of one
// after the other; lines about to be stored into are asked for to be written,
// where the processor can, so that the stores find them already this
// thread's own. The drawing thread reads the workers' outcomes; a worker
// writes into lines the drawing thread has just read.
enum class Access { read = 0, write = 1 };

template <Access access>
void prefetch_lines(const void* begin, std::size_t bytes) {
  const char* line = static_cast<const char*>(begin);
  for (const char* const end = line + bytes; line < end; line += cache_line)
    __builtin_prefetch(line, static_cast<int>(access), 3);
}

}  // namespace

RingWork::RingWork(WorkerTeam& workers, std::size_t ring_size, float NMAX, const CellPlacer& placer)
    : kernel_(kernels::fastest_kernel()),
      run_{.NMAX = NMAX,
           .step_budget = steps_per_call,
           .watch_cycles = true,
           .method = kernels::StepMethod::certified},
      placer_(placer),
      // Without workers nothing that the drawing thread waits for comes sooner.
      may_wait_awake_(workers.size() > 0 && workers.every_thread_has_a_cpu()),
      drawing_batches_(
          workers.size() > 0 ? 1 : std::clamp<std::size_t>(ring_size / 2, 1, most_batches_taken)),
      drawing_centres_(drawing_batches_ * CellBatch::capacity),
      drawing_cells_(drawing_batches_ * CellBatch::capacity),
      drawing_work_(placer, drawing_centres_, drawing_cells_),
      ring_(ring_size),
      workers_(workers),
      sleepers_(workers.size()) {
  workers_.begin(*this);
}

RingWork::~RingWork() {
  stopping_.store(true, std::memory_order_seq_cst);
  sleepers_.wake_all();
  workers_.end();
}

CellBatch& RingWork::batch_to_fill() {
  const std::uint64_t ticket = handed_out();
  CellBatch& b = batch(ticket);
  const auto let_go = [&] { return !b.out.load(std::memory_order_acquire); };
  if (!let_go()) drawing_thread_waits(ticket - ring_.size(), Clock::time_point::max(), let_go);
  // The worker has let go: the batch is the drawing thread's alone until it is
  // handed out.
  b.clear();
  return b;
}

void RingWork::hand_out() {
  const std::uint64_t ticket = handed_out();
  batch(ticket).out.store(true, std::memory_order_relaxed);
  // A plain store: one that waited for the stores before it to reach the
  // other cores would cost more than the batch's cells. A worker that goes to
  // sleep just now may miss it, and is woken by a later batch; the drawing
  // thread counts the batch itself if no worker has taken it by its turn.
  // A sleeping worker is woken at once, unless one waits awake: waking takes
  // a while, and a worker woken only once several batches wait comes too late
  // for them, which the drawing thread then counts on its own.
  handed_out_.store(ticket + 1, std::memory_order_release);
  if (sleepers_.any() && claimed_.load(std::memory_order_relaxed) <= ticket &&
      !awake_worker_.load(std::memory_order_relaxed))
    sleepers_.wake_one();
}

void RingWork::prefetch_outcomes(std::uint64_t ticket) {
  const CellBatch& b = batch(ticket);
  prefetch_lines<Access::read>(&b.outcomes, sizeof b.outcomes);
}

bool RingWork::wait_for_count(std::uint64_t ticket, std::size_t index, Clock::time_point deadline) {
  const CellOutcome& outcome = batch(ticket).outcomes[index];
  const auto known = [&] { return counted(outcome.status(ticket)); };
  if (known()) return true;
  // Rather than wait, the drawing thread iterates batches that no worker has
  // taken: the oldest, which is this one if it is untaken (the batches before
  // it are all counted), and without workers a few after it. It keeps them
  // until every cell has settled, and looks at its own cell between two
  // kernel calls: it iterates batches with its own cell's until the deadline,
  // later batches for one call at a time.
  BatchWork& work = drawing_work_;
  std::uint64_t first = 0;
  if (work.batches == 0) {
    if (const std::size_t taken = claim(first, drawing_batches_, 1))
      begin_iteration(first, taken, work);
  }
  if (work.batches > 0) {
    const Clock::time_point until = work.holds(ticket) ? deadline : Clock::time_point::min();
    if (iterate(work, until)) work.batches = 0;
    return known();
  }
  if (may_wait_awake_ && holds_soon(known)) return true;
  return drawing_thread_waits(ticket, deadline, known);
}

template <class Ready>
bool RingWork::drawing_thread_waits(std::uint64_t ticket, Clock::time_point deadline, Ready ready) {
  std::unique_lock lock(sleep_mutex_);
  awaited_.store(ticket, std::memory_order_seq_cst);
  // Against a worker publishing at this moment: it publishes before it looks
  // whether the drawing thread sleeps.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const bool holds = progress_.wait_until(lock, deadline, ready);
  awaited_.store(no_ticket, std::memory_order_relaxed);
  return holds;
}

void RingWork::work() {
  // A thread comes back to the work only once it has been called off.
  if (stopping_.load(std::memory_order_relaxed)) return;
  const std::size_t me = next_worker_.fetch_add(1, std::memory_order_relaxed);
  BatchCells cells;
  BatchWork own(placer_, cells.centres, cells.cells);
  // The batches waiting are shared out among the team and the drawing thread.
  const std::size_t sharers = workers_.size() + 1;
  for (;;) {
    std::uint64_t first = 0;
    if (const std::size_t taken = claim(first, most_batches_taken, sharers)) {
      begin_iteration(first, taken, own);
      iterate(own, Clock::time_point::max());
    } else if (!wait_for_batch(me)) {
      return;
    }
  }
}

std::size_t RingWork::claim(std::uint64_t& first, std::size_t most, std::size_t sharers) {
  first = claimed_.load(std::memory_order_relaxed);
  std::uint64_t available = handed_out_.load(std::memory_order_acquire);
  while (first < available) {
    const std::uint64_t waiting = available - first;
    const std::size_t taken = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(waiting / sharers, 1, std::min<std::uint64_t>(most, waiting)));
    if (claimed_.compare_exchange_weak(first, first + taken, std::memory_order_acq_rel)) {
      // More batches than these: sleepers may take them, a sleeper for
      // each, all woken now rather than each by the one before, which would
      // bring the team up one wake-up at a time.
      for (std::uint64_t more = available - (first + taken); more > 0 && sleepers_.wake_one();
           --more) {
      }
      return taken;
    }
    available = handed_out_.load(std::memory_order_acquire);
  }
  return 0;
}

bool RingWork::wait_for_batch(std::size_t worker) {
  const auto ready = [&] {
    return stopping_.load(std::memory_order_relaxed) ||
           claimed_.load(std::memory_order_relaxed) < handed_out_.load(std::memory_order_acquire);
  };
  // One worker at a time waits awake: it takes the next batch at once, and
  // wakes a sleeper if it finds more than one.
  bool first_awake = false;
  if (may_wait_awake_ && awake_worker_.compare_exchange_strong(first_awake, true)) {
    const bool found = holds_soon(ready);
    awake_worker_.store(false, std::memory_order_seq_cst);
    if (found) return !stopping_.load(std::memory_order_relaxed);
  }
  // Counted asleep before the last look for a batch: one handed out after
  // that look finds the sleeper counted, and wakes it.
  sleepers_.sleep_unless(worker, [&] {
    return stopping_.load(std::memory_order_seq_cst) ||
           claimed_.load(std::memory_order_seq_cst) < handed_out_.load(std::memory_order_seq_cst);
  });
  return !stopping_.load(std::memory_order_relaxed);
}

void RingWork::begin_iteration(std::uint64_t first, std::size_t count, BatchWork& work) {
  work.first_ticket = first;
  work.batches = count;
  std::size_t filled = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t ticket = first + k;
    CellBatch& b = batch(ticket);
    work.starts[k] = filled;
    b.for_each_centre([&](const CellCentre& centre) {
      work.centres[filled] = centre;
      work.cells[filled++] = kernels::fresh_cell(centre.X, centre.Y);
    });
    // The outcomes and steps are stored into once the cells have taken their
    // first steps. Their lines, which the drawing thread last read (with
    // workers, in its cache), are asked for now, while the kernel runs.
    prefetch_lines<Access::write>(&b.outcomes, b.size * sizeof(CellOutcome));
    prefetch_lines<Access::write>(&b.steps, b.size * sizeof(b.steps[0]));
    work.wholly_placed[k] = true;
  }
  work.starts[count] = filled;
}

bool RingWork::iterate(BatchWork& work, Clock::time_point deadline) {
  const std::span<kernels::EscapeCell> cells(work.cells.data(), work.starts[work.batches]);
  kernels::EscapeRun run = run_;
  run.step_budget /= work.batches;
  for (;;) {
    kernels::iterate_cells(kernel_, cells, run);
    Published published;
    for (std::size_t k = 0; k < work.batches; ++k) {
      const Published of_batch = publish(k, work);
      published.settled_any |= of_batch.settled_any;
      published.all_settled &= of_batch.all_settled;
    }
    if (published.all_settled) {
      for (std::size_t k = 0; k < work.batches; ++k)
        if (work.wholly_placed[k])
          batch(work.first_ticket + k).mark_wholly_placed(work.first_ticket + k);
      break;
    }
    if (stopping_.load(std::memory_order_relaxed)) break;
    if (published.settled_any) tell_drawing_thread(work);
    if (deadline != Clock::time_point::max() && Clock::now() >= deadline) return false;
  }
  // The drawing thread may wait on these batches' cells or on their places in the ring.
  for (std::size_t k = 0; k < work.batches; ++k)
    batch(work.first_ticket + k).out.store(false, std::memory_order_release);
  tell_drawing_thread(work);
  return true;
}

RingWork::Published RingWork::publish(std::size_t k, BatchWork& work) {
  const std::uint64_t ticket = work.first_ticket + k;
  CellBatch& b = batch(ticket);
  const kernels::EscapeCell* const cells = &work.cells[work.starts[k]];
  const CellCentre* const centres = &work.centres[work.starts[k]];
  Published published;
  for (std::size_t i = 0; i < b.size; ++i) {
    CellOutcome& outcome = b.outcomes[i];
    // Only this worker stores into the outcomes while the batch is out.
    if (outcome.status(ticket) != kernels::CellStatus::running) continue;
    const kernels::EscapeCell& cell = cells[i];
    b.steps[i].store(cell.steps, std::memory_order_relaxed);
    if (cell.status == kernels::CellStatus::running) {
      published.all_settled = false;
      // From now on its steps so far are there for the key polls.
      if (!outcome.taken_up(ticket)) outcome.set_status(ticket, kernels::CellStatus::running);
      continue;
    }
    outcome.I = cell.I;
    if (cell.status == kernels::CellStatus::finished) {
      work.placer.place(centres[i], cell.I, outcome.placement);
      if (outcome.placement.kind == CellPlacement::Kind::fallback) work.wholly_placed[k] = false;
    } else {
      // Stored only where it is looked at: a cell's line less to take over.
      if (cell.status == kernels::CellStatus::overflowed) b.failure_sites[i] = cell.failure_site;
      work.wholly_placed[k] = false;
    }
    outcome.set_status(ticket, cell.status);
    published.settled_any = true;
  }
  return published;
}

void RingWork::tell_drawing_thread(const BatchWork& work) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!work.holds(awaited_.load(std::memory_order_relaxed))) return;
  const std::lock_guard lock(sleep_mutex_);
  progress_.notify_one();
}

}  // namespace mandel16
