#pragma once

#include "screen/key.h"
#include "screen/text.h"

namespace mandel16 {

struct Machine;

// Takes the oldest queued key without waiting: the empty text when none is
// queued, else its character code, or code 0 followed by the scan code for a
// key without a character.
Text poll_key(Machine& m);

// Takes the oldest queued key, waiting (with the screen shown) while the queue
// is empty. Closing the window meanwhile ends the program.
Key wait_for_key(Machine& m);

}  // namespace mandel16
