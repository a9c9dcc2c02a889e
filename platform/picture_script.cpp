/*
 * Cuts the recorded keys into one finished batch at each question.
 */
#include "platform/picture_script.h"

#include <algorithm>

namespace mandel16 {

void PictureScript::question_asked(std::size_t queued) {
  // Of 5 keys with 2 still queued, the first 3 stay; the min keeps the size from wrapping below
  // zero.
  since_question_.resize(since_question_.size() - std::min(queued, since_question_.size()));
  finished_.push_back(std::move(since_question_));
  since_question_.clear();
}

}  // namespace mandel16
