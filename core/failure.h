#pragma once

#include <string>

namespace mandel16 {

// The failure codes of the one-line report.
enum FailureCode : int {
  illegal_argument = 5,
  overflow = 6,
  division_by_zero = 11,
};

// A floating-point failure does not stop the step in which it happens: the
// first one of a stretch is held here and reported at the next check point.
struct PendingFailure {
  int code = 0;  // 0: none pending
  bool pending() const { return code != 0; }
};

// Thrown to unwind from wherever the program ends to the one place that gives
// the screen back and writes the report. Only main (and tests) catch it; it is
// deliberately not a std::exception.
struct ProgramEnd {
  std::string report;  // empty for a normal end
};

// The report line of a failure, as written on the text display after the line end
// that precedes it: "Error 11 at pgm-ctr: 428".
std::string failure_report(int code, int site);

// Holds `code` as the pending failure unless one is pending already.
void note_failure(PendingFailure& failure, int code);

// Ends the program with the report of `code` at `site`; a pending failure's code
// is reported instead of `code`.
[[noreturn]] void raise_failure(const PendingFailure& failure, int code, int site);

// The check point with the given site number: reports a pending failure.
// Inline because the iteration passes several of them in every step.
inline void check_pending(const PendingFailure& failure, int site) {
  if (failure.pending()) [[unlikely]]
    raise_failure(failure, failure.code, site);
}

// The normal end of the program (Esc during the scan, the answer N, the window closed).
[[noreturn]] void end_program();

}  // namespace mandel16
