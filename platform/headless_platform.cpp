/*
 * Draws nothing and takes its keys from the script, counting each call as a refresh.
 */
#include "platform/headless_platform.h"

namespace mandel16 {

bool HeadlessPlatform::refresh(const Framebuffer&, KeyQueue& keys) {
  ++refreshes_;
  keys_.look(keys);
  return true;
}

bool HeadlessPlatform::wait_for_keys(const Framebuffer&, KeyQueue& keys) {
  ++refreshes_;
  // An empty batch, as two {Wait} in a row make, adds no key, so the loop goes on to the next.
  while (keys.empty()) {
    if (!keys_.queue_next(keys)) throw KeysExhausted{};
  }
  return true;
}

}  // namespace mandel16
