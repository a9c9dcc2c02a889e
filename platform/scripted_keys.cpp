/*
 * Hands out the batches in order through one index, which queue_next alone advances.
 */
#include "platform/scripted_keys.h"

namespace mandel16 {

void ScriptedKeys::look(KeyQueue& keys) {
  // After a wait has queued the first batch, a look adds nothing.
  if (next_batch_ == 0) queue_next(keys);
}

bool ScriptedKeys::queue_next(KeyQueue& keys) {
  if (done()) return false;
  const std::vector<Key>& batch = batches_[next_batch_++];
  keys.insert(keys.end(), batch.begin(), batch.end());
  return true;
}

}  // namespace mandel16
