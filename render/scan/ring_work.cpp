#include "render/scan/private/ring_work.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "render/scan/private/ring_run.h"

namespace mandel16 {
namespace {

// Beside workers, a thread's kernel call advances its cells by fewer steps
// the fewer batches it holds: a call ends only once every cell has settled
// or used its budget, and meanwhile the lanes whose cells have settled wait
// for cells that only the next call brings. With few batches held the call
// is short, and the batches handed out meanwhile join the next; with many,
// the lanes have cells to take for long, and a call costs little beside its
// steps.
constexpr std::uint64_t budget_per_batch_held = 128;

// A thread with workers beside it takes more batches once fewer of its cells
// than this are still running: enough that the widest kernel's lanes find
// cells to take through the next call, few enough that the batches it holds
// are counted soon after they are taken.
constexpr std::size_t cells_to_top_up = 4 * CellBatch::capacity;

// The batches that the drawing thread holds at most beside workers: as a
// worker's, its cells still running fall below cells_to_top_up before it
// holds this many, unless they all take long, and then it has its painting
// to go back to.
constexpr std::size_t batches_held_beside_workers = 2 * cells_to_top_up / CellBatch::capacity;

std::uint64_t rolling_budget(std::size_t batches_held) {
  return std::min<std::uint64_t>(steps_per_call / batches_held,
                                 budget_per_batch_held * batches_held);
}

// What fills the cells of a slot beyond its batch's: settled, so that the
// kernel leaves it alone.
constexpr kernels::EscapeCell settled_filler{.status = kernels::CellStatus::finished};

// Waking a sleeping thread costs the waker a system call, and the sleeper
// comes back far later, most of all on a virtual machine whose idle
// processors the host has to wake too: later than a batch of a shallow
// picture takes to count. So where every thread of the scan has a CPU of its
// own, and a thread that looks again and again keeps no other off a CPU, a
// thread with nothing to do looks for this long before it sleeps.
constexpr auto brief_wait = std::chrono::microseconds(50);

// Whether `ready` holds within the brief wait, looked at again and again.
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

RingWork::RingWork(WorkerTeam& workers, std::size_t ring_size, float NMAX,
                   const CellPlacing& placing)
    : kernel_(kernels::fastest_kernel()),
      run_(ring_escape_run(NMAX)),
      placing_(placing),
      // Without workers nothing that the drawing thread waits for comes sooner.
      may_wait_awake_(workers.size() > 0 && workers.every_thread_has_a_cpu()),
      drawing_batches_(workers.size() > 0
                           ? batches_held_beside_workers
                           : std::clamp<std::size_t>(ring_size / 2, 1, most_batches_taken)),
      storage_(ring_size, drawing_batches_ * CellBatch::capacity, workers.size(),
               placing.kept_rows()),
      drawing_work_(placing, storage_.drawing_kept_rows(), storage_.drawing_centres(),
                    storage_.drawing_cells()),
      ring_(storage_.ring()),
      workers_(workers),
      sleepers_(workers.size()) {
  workers_.begin(*this);
}

RingWork::Storage::Storage(std::size_t ring_size, std::size_t drawing_cells, std::size_t workers,
                           std::size_t kept_rows)
    : kept_rows_(kept_rows),
      kept_rows_bytes_(round_up(kept_rows * sizeof(CellPlacer::RememberedSpan), cache_line)),
      ring_at_(layout_.place<CellBatch>(ring_size)),
      drawing_centres_at_(layout_.place<CellCentre>(drawing_cells)),
      drawing_cells_at_(layout_.place<kernels::EscapeCell>(drawing_cells)),
      drawing_kept_rows_at_(layout_.place<CellPlacer::RememberedSpan>(kept_rows)),
      worker_cells_at_(layout_.place<WorkerCells>(workers)),
      worker_kept_rows_at_(layout_.place<std::byte>(workers * kept_rows_bytes_)),
      region_(layout_.size()),
      ring_(make_array<CellBatch>(region_, ring_at_, ring_size)),
      drawing_centres_(make_array<CellCentre>(region_, drawing_centres_at_, drawing_cells)),
      drawing_cells_(make_array<kernels::EscapeCell>(region_, drawing_cells_at_, drawing_cells)),
      drawing_kept_rows_(
          make_array<CellPlacer::RememberedSpan>(region_, drawing_kept_rows_at_, kept_rows)) {}

RingWork::WorkerCells& RingWork::Storage::make_worker_cells(std::size_t worker,
                                                            const CellPlacing& placing) const {
  static_assert(std::is_trivially_destructible_v<WorkerCells>);
  const std::span<CellPlacer::RememberedSpan> kept_rows =
      make_array<CellPlacer::RememberedSpan>(region_,
                                             worker_kept_rows_at_ + worker * kept_rows_bytes_,
                                             kept_rows_);
  return *::new (region_.data() + worker_cells_at_ + worker * sizeof(WorkerCells))
      WorkerCells(placing, kept_rows);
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
      awake_workers_.load(std::memory_order_relaxed) == 0)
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
  // it are all counted). It looks at its own cell between two kernel calls:
  // it iterates batches with its own cell's until the deadline, later batches
  // for one call at a time.
  BatchWork& work = drawing_work_;
  if (workers_.size() == 0) {
    // Alone it takes half a ring at most and keeps those batches until every
    // cell has settled.
    std::uint64_t first = 0;
    if (work.held == 0) {
      if (const std::size_t taken = claim(first, drawing_batches_, 1)) hold(first, taken, work);
    }
    if (work.held > 0) {
      iterate(work, work.holds(ticket) ? deadline : Clock::time_point::min());
      return known();
    }
  } else {
    // Beside workers it takes its share of the batches waiting, as a worker
    // does, and more as its cells settle.
    if (drawing_running_ < cells_to_top_up && work.free_slots() > 0)
      top_up(work, workers_.size() + 1);
    if (work.held > 0) {
      do {
        drawing_running_ = advance(work, rolling_budget(work.used));
      } while (work.holds(ticket) && !known() && Clock::now() < deadline);
      return known();
    }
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
  BatchWork& own = storage_.make_worker_cells(me, placing_).work;
  // The batches waiting are shared out among the team and the drawing thread.
  const std::size_t sharers = workers_.size() + 1;
  std::size_t running = 0;  // cells of the batches held, as the last kernel call left them
  for (;;) {
    if (stopping_.load(std::memory_order_relaxed)) {
      let_go_of_all(own);
      return;
    }
    if (running < cells_to_top_up && own.free_slots() > 0) top_up(own, sharers);
    if (own.held > 0) {
      running = advance(own, rolling_budget(own.used));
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
  // Every worker that runs out waits awake for a while: the next batches,
  // and the end of the work, find it awake and need no wake-up.
  if (may_wait_awake_) {
    awake_workers_.fetch_add(1, std::memory_order_seq_cst);
    const bool found = holds_soon(ready);
    awake_workers_.fetch_sub(1, std::memory_order_seq_cst);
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

void RingWork::hold(std::uint64_t first, std::size_t count, BatchWork& work) {
  std::size_t k = 0;
  for (std::uint64_t ticket = first; ticket < first + count; ++ticket) {
    while (work.slots[k].ticket != no_ticket) ++k;
    work.slots[k] = Slot{.ticket = ticket};
    ++work.held;
    work.used = std::max(work.used, k + 1);
    CellBatch& b = batch(ticket);
    // The slot's storage in locals, for the same reason.
    CellCentre* centre_in_slot = &work.centres[k * CellBatch::capacity];
    kernels::EscapeCell* cell_in_slot = &work.cells[k * CellBatch::capacity];
    kernels::EscapeCell* const slot_end = cell_in_slot + CellBatch::capacity;
    b.for_each_centre([&](const CellCentre& centre) {
      *centre_in_slot++ = centre;
      start_cell(*cell_in_slot++, centre.X, centre.Y);
    });
    std::fill(cell_in_slot, slot_end, settled_filler);
    // The outcomes and steps are stored into once the cells have taken their
    // first steps. Their lines, which the drawing thread last read (with
    // workers, in its cache), are asked for now, while the kernel runs.
    prefetch_lines<Access::write>(&b.outcomes, b.size * sizeof(CellOutcome));
    prefetch_lines<Access::write>(&b.steps, b.size * sizeof(b.steps[0]));
  }
}

void RingWork::top_up(BatchWork& work, std::size_t sharers) {
  std::uint64_t first = 0;
  if (const std::size_t taken = claim(first, work.free_slots(), sharers)) hold(first, taken, work);
}

std::size_t RingWork::advance(BatchWork& work, std::uint64_t budget) {
  const std::span<kernels::EscapeCell> cells(work.cells.data(), work.used * CellBatch::capacity);
  kernels::EscapeRun run = run_;
  run.step_budget = budget;
  kernels::iterate_cells(kernel_, cells, run);
  bool settled_any = false;
  std::size_t running = 0;
  std::uint32_t let_go = 0;  // the slots whose batches settled
  for (std::size_t k = 0; k < work.used; ++k) {
    Slot& slot = work.slots[k];
    if (slot.ticket == no_ticket) continue;
    const Published published = publish(k, work);
    settled_any |= published.settled_any;
    running += published.running;
    if (published.running > 0) continue;
    CellBatch& b = batch(slot.ticket);
    if (slot.wholly_placed) b.mark_wholly_placed(slot.ticket);
    // The drawing thread may wait on the batch's cells or on its place in the ring.
    b.out.store(false, std::memory_order_release);
    let_go |= std::uint32_t{1} << k;
  }
  if (settled_any) tell_drawing_thread(work);
  for (; let_go != 0; let_go &= let_go - 1) {
    work.slots[static_cast<std::size_t>(__builtin_ctz(let_go))].ticket = no_ticket;
    --work.held;
  }
  while (work.used > 0 && work.slots[work.used - 1].ticket == no_ticket) --work.used;
  return running;
}

void RingWork::iterate(BatchWork& work, Clock::time_point deadline) {
  while (work.held > 0) {
    advance(work, steps_per_call / work.used);
    if (stopping_.load(std::memory_order_relaxed)) {
      let_go_of_all(work);
      return;
    }
    if (work.held > 0 && deadline != Clock::time_point::max() && Clock::now() >= deadline) return;
  }
}

void RingWork::let_go_of_all(BatchWork& work) {
  for (std::size_t k = 0; k < work.used; ++k)
    if (work.slots[k].ticket != no_ticket)
      batch(work.slots[k].ticket).out.store(false, std::memory_order_release);
  tell_drawing_thread(work);
  work.slots = {};
  work.held = 0;
  work.used = 0;
}

RingWork::Published RingWork::publish(std::size_t k, BatchWork& work) {
  Slot& slot = work.slots[k];
  const std::uint64_t ticket = slot.ticket;
  CellBatch& b = batch(ticket);
  const kernels::EscapeCell* const cells = &work.cells[k * CellBatch::capacity];
  const CellCentre* const centres = &work.centres[k * CellBatch::capacity];
  Published published;
  // In a local: the stores into the outcomes may alias the batch's size.
  const std::size_t size = b.size;
  for (std::size_t i = 0; i < size; ++i) {
    const kernels::EscapeCell& cell = cells[i];
    switch (b.publish(ticket, i, centres[i],
                      {.status = cell.status,
                       .I = cell.I,
                       .steps = cell.steps,
                       .failure_site = cell.failure_site},
                      work.placer)) {
      case CellBatch::Publication::already_settled:
        break;
      case CellBatch::Publication::running:
        ++published.running;
        break;
      case CellBatch::Publication::not_placed:
        slot.wholly_placed = false;
        [[fallthrough]];
      case CellBatch::Publication::placed:
        published.settled_any = true;
        break;
    }
  }
  return published;
}

void RingWork::tell_drawing_thread(const BatchWork& work) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // While the drawing thread does not sleep it awaits no ticket, which is what
  // a free slot holds: that is no batch awaited.
  const std::uint64_t awaited = awaited_.load(std::memory_order_relaxed);
  if (awaited == no_ticket || !work.holds(awaited)) return;
  const std::lock_guard lock(sleep_mutex_);
  progress_.notify_one();
}

}  // namespace mandel16
