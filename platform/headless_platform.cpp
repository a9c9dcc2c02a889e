/*
 * Replays a script of key batches through one cursor that both calls share; it only moves forward,
 * so each batch is queued once at most.
 */
#include "platform/headless_platform.h"

namespace mandel16 {

void HeadlessPlatform::deliver_next_batch(KeyQueue& keys) {
  const std::vector<Key>& batch = batches_[next_batch_++];
  keys.insert(keys.end(), batch.begin(), batch.end());
}

bool HeadlessPlatform::refresh(const Framebuffer&, KeyQueue& keys) {
  ++refreshes_;
  if (next_batch_ == 0 && !batches_.empty()) deliver_next_batch(keys);
  return true;
}

bool HeadlessPlatform::wait_for_keys(const Framebuffer&, KeyQueue& keys) {
  ++refreshes_;
  // An empty batch queues nothing, so the loop goes on to the next.
  while (keys.empty()) {
    if (next_batch_ >= batches_.size()) throw KeysExhausted{};
    deliver_next_batch(keys);
  }
  return true;
}

}  // namespace mandel16
