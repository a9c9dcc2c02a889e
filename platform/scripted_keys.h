#pragma once

#include <cstddef>
#include <utility>

#include "core/key.h"
#include "platform/key_script.h"

namespace mandel16 {

// The batches of a key script, typed as the replay tool types them: the first
// batch is queued when the program first looks at the keyboard, each later
// one only when it waits for a key with an empty queue.
class ScriptedKeys {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(KeyBatches batches) : batches_(std::move(batches)) {}

  // The program looks at the keyboard without waiting: the first time, the
  // first batch joins the queue.
  void look(KeyQueue& keys);

  // The program waits for a key with an empty queue: the next batch joins the
  // queue. False when every batch has been queued.
  bool queue_next(KeyQueue& keys);

  // Every batch has been queued.
  bool done() const { return next_batch_ >= batches_.size(); }

 private:
  KeyBatches batches_;
  std::size_t next_batch_ = 0;
};

}  // namespace mandel16
