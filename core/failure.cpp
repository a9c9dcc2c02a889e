/*
 * Failures and the normal end both unwind by throwing ProgramEnd, told apart by whether its report
 * is empty.
 */
#include "core/failure.h"

namespace mandel16 {

std::string failure_report(int code, int site) {
  return "Error " + std::to_string(code) + " at pgm-ctr: " + std::to_string(site);
}

void note_failure(PendingFailure& failure, int code) {
  // After overflow (6), a division by zero (11) leaves 6 to be reported.
  if (!failure.pending()) failure.code = code;
}

void raise_failure(const PendingFailure& failure, int code, int site) {
  throw ProgramEnd{failure_report(failure.pending() ? failure.code : code, site)};
}

void end_program() { throw ProgramEnd{}; }

}  // namespace mandel16
