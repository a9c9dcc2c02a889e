#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/key.h"
#include "platform/key_script.h"

namespace mandel16 {

// The keys given to a run of the program, recorded as the key script that
// types its finished pictures again: the keys it had taken when it asked the
// new-picture question, a batch for each question, so that each answer to the
// question waits, as in a replay, until the program asks.
class PictureScript {
 public:
  // A key has joined the program's queue.
  void given(const Key& key) { since_question_.push_back(key); }

  // The program asks the new-picture question with the last `queued` keys
  // given still in its queue: those are not yet the picture's, and are given
  // again when the program takes them.
  void question_asked(std::size_t queued);

  // The script of the keys taken up to the last question; empty before the first.
  std::string script() const { return key_script_of(finished_); }

 private:
  KeyBatches finished_;
  std::vector<Key> since_question_;
};

}  // namespace mandel16
