#include "render/escape_count_pool.h"

#include <span>
#include <system_error>

namespace mandel16 {
namespace {

// Between two kernel calls a worker publishes its batch's progress and looks
// whether it is to stop. A call advances each cell of the batch by at most this
// many steps, about a million steps for a full batch: a millisecond or two, so
// that the program's end never waits long for the workers.
constexpr std::uint64_t steps_per_call = 1 << 14;

}  // namespace

EscapeCountPool::EscapeCountPool(unsigned most_workers, std::size_t ring_size, float NMAX)
    : kernel_(kernels::fastest_kernel()),
      run_{.NMAX = NMAX,
           .step_budget = steps_per_call,
           .watch_cycles = true,
           .method = kernels::StepMethod::certified},
      ring_(ring_size),
      most_workers_(most_workers) {
  workers_.reserve(most_workers_);
}

EscapeCountPool::~EscapeCountPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_handed_out_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

CellBatch& EscapeCountPool::batch_to_fill() {
  CellBatch& b = batch(handed_out_);
  {
    std::unique_lock lock(mutex_);
    if (b.out) {
      awaited_ = handed_out_ - ring_.size();
      progress_.wait(lock, [&] { return !b.out; });
      awaited_ = no_ticket;
    }
  }
  // The worker has let go (seen under the mutex): the batch is the drawing
  // thread's alone until it is handed out.
  b.size = 0;
  for (CellOutcome& outcome : b.outcomes) {
    outcome.steps.store(0, std::memory_order_relaxed);
    outcome.status.store(kernels::CellStatus::running, std::memory_order_relaxed);
  }
  return b;
}

void EscapeCountPool::hand_out() {
  CellBatch& b = batch(handed_out_);
  for (std::size_t i = 0; i < b.size; ++i)
    b.cells[i] = kernels::EscapeCell{.X = b.centres[i].X, .Y = b.centres[i].Y};
  const std::lock_guard lock(mutex_);
  b.out = true;
  ++handed_out_;
}

void EscapeCountPool::set_to_work() {
  bool behind = false;
  std::uint64_t untaken = 0, idle = 0;
  {
    const std::lock_guard lock(mutex_);
    untaken = handed_out_ - claimed_;
    if (untaken == 0) return;
    // Batches of an earlier run still untaken: the workers started so far do not
    // keep up with the drawing thread.
    behind = claimed_ < announced_;
    announced_ = handed_out_;
    idle = idle_;
  }
  if (workers_.empty()) {
    start_worker();
  } else if (behind) {
    for (std::uint64_t ready = idle; ready < untaken && workers_.size() < most_workers_; ++ready)
      start_worker();
  }
  // One wakes; each worker that takes a batch and finds more wakes the next.
  if (idle > 0) work_handed_out_.notify_one();
}

void EscapeCountPool::start_worker() {
  try {
    workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: the workers there are take the batches.
    if (workers_.empty()) throw;
    most_workers_ = static_cast<unsigned>(workers_.size());
  }
}

bool EscapeCountPool::wait_for_count(std::uint64_t ticket, std::size_t index,
                                     Clock::time_point deadline) {
  const CellOutcome& outcome = batch(ticket).outcomes[index];
  set_to_work();
  std::unique_lock lock(mutex_);
  awaited_ = ticket;
  const bool known = progress_.wait_until(
      lock, deadline, [&] { return counted(outcome.status.load(std::memory_order_acquire)); });
  awaited_ = no_ticket;
  return known;
}

void EscapeCountPool::work() {
  for (;;) {
    std::uint64_t ticket = 0;
    bool more = false;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      work_handed_out_.wait(lock, [&] { return stopping_ || claimed_ < handed_out_; });
      --idle_;
      if (stopping_) return;
      ticket = claimed_++;
      more = claimed_ < handed_out_ && idle_ > 0;
    }
    if (more) work_handed_out_.notify_one();
    iterate(ticket);
  }
}

void EscapeCountPool::iterate(std::uint64_t ticket) {
  CellBatch& b = batch(ticket);
  const std::span<kernels::EscapeCell> cells(b.cells.data(), b.size);
  for (;;) {
    kernels::iterate_cells(kernel_, cells, run_);
    const Published published = publish(b);
    if (published.all_settled || stopping_.load(std::memory_order_relaxed)) break;
    if (published.settled_any) tell_drawing_thread(ticket);
  }
  let_go(ticket);
}

EscapeCountPool::Published EscapeCountPool::publish(CellBatch& b) {
  Published published;
  for (std::size_t i = 0; i < b.size; ++i) {
    CellOutcome& outcome = b.outcomes[i];
    // Only this worker stores into the outcomes while the batch is out.
    if (outcome.status.load(std::memory_order_relaxed) != kernels::CellStatus::running) continue;
    const kernels::EscapeCell& cell = b.cells[i];
    outcome.steps.store(cell.steps, std::memory_order_relaxed);
    if (cell.status == kernels::CellStatus::running) {
      published.all_settled = false;
      continue;
    }
    outcome.I = cell.I;
    outcome.failure_site = cell.failure_site;
    outcome.status.store(cell.status, std::memory_order_release);
    published.settled_any = true;
  }
  return published;
}

void EscapeCountPool::tell_drawing_thread(std::uint64_t ticket) {
  bool awaited = false;
  {
    const std::lock_guard lock(mutex_);
    awaited = awaited_ == ticket;
  }
  if (awaited) progress_.notify_one();
}

void EscapeCountPool::let_go(std::uint64_t ticket) {
  bool awaited = false;
  {
    const std::lock_guard lock(mutex_);
    batch(ticket).out = false;
    // The drawing thread may wait on this batch's cells or on its place in the ring.
    awaited = awaited_ == ticket;
  }
  if (awaited) progress_.notify_one();
}

}  // namespace mandel16
