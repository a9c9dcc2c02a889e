#pragma once

#include "core/failure.h"
#include "core/key.h"
#include "screen/keyboard.h"
#include "screen/machine.h"

namespace mandel16 {

// The scan's look at the keyboard: one key taken without waiting; Esc ends the
// program, any other key is dropped. The scan takes the poll as a template
// argument so that a benchmark can put a poll that does nothing in its place and
// measure what the look costs, at no cost to the program.
struct EscKeyPoll {
  static void poll(Machine& m) {
    const Text key = poll_key(m);
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) == key_esc) end_program();
  }
};

}  // namespace mandel16
