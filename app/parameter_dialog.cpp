#include "app/parameter_dialog.h"

#include <cmath>

#include "app/print_step.h"
#include "core/site_numbers.h"
#include "screen/line_input.h"
#include "screen/machine.h"
#include "screen/text_conversion.h"
#include "screen/text_output.h"

namespace mandel16 {
namespace {

const Text separator(22, '-');

// A figure of the dialog, shown at 32-bit precision although it may come from
// 64-bit values. A figure whose computation failed shows the finite stand-in of
// the failed step; the failure itself waits for the next check point.
void show_figure(Machine& m, int row, int column, const Text& label, Extended value) {
  locate(m, row, column);
  print_text(m, label);
  print_number(m, store_float(m.failure, value));
  end_line(m);
}

double ask_double(Machine& m, int row, int column, const Text& prompt, int site) {
  locate(m, row, column);
  const double value = store_typed_double(m.failure, input_number(m, prompt));
  check_pending(m.failure, site);
  return value;
}

float ask_float(Machine& m, int row, int column, const Text& prompt, int site) {
  locate(m, row, column);
  const float value = store_typed_float(m.failure, input_number(m, prompt));
  check_pending(m.failure, site);
  return value;
}

Text ask_answer(Machine& m, int row, int column, const Text& prompt) {
  locate(m, row, column);
  return normalise_answer(input_line(m, prompt));
}

double span(Machine& m, double from, double to, int site) {
  const double value = store_double(m.failure, static_cast<Extended>(to) - from);
  check_pending(m.failure, site);
  return value;
}

// The reciprocal of the smaller signed span, of DB when the two are equal.
Extended magnification(Machine& m, const PlotParameters& p) {
  const bool db_greater = p.DB > p.DA;
  check_pending(m.failure, site::magnification_test);
  return divide(m.failure, 1, db_greater ? p.DA : p.DB);
}

}  // namespace

Text normalise_answer(const Text& answer) { return upper_case(left_text(answer, 1)); }

void run_parameter_dialog(Machine& m, PlotParameters& p) {
  // The places of the corner labels, overwritten by the values once the
  // picture's window is set.
  show_at(m, 28, 1, "A1");
  show_at(m, 28, 43, "A2");
  show_at(m, 2, 55, "B2");
  show_at(m, 26, 55, "B1");

  p.A1 = ask_double(m, 4, 57, "A1 = ", site::after_a1);
  p.A2 = ask_double(m, 5, 57, "A2 = ", site::after_a2);
  p.DA = span(m, p.A1, p.A2, site::after_da);
  show_at(m, 6, 57, "DA=ABS(A2-A1)");
  show_figure(m, 7, 55, "DA=", fabs(static_cast<Extended>(p.DA)));
  show_at(m, 8, 57, separator);
  show_at(m, 9, 57, "Better if DB=DA");

  p.B1 = ask_double(m, 10, 57, "B1 = ", site::after_b1);
  p.B2 = ask_double(m, 11, 57, "B2 = ", site::after_b2);
  p.DB = span(m, p.B1, p.B2, site::after_db);
  show_figure(m, 12, 55, "DB=", fabs(static_cast<Extended>(p.DB)));
  show_at(m, 13, 56, separator);
  show_at(m, 14, 57, "For resolution use");
  show_at(m, 15, 57, "multiples of 4.");

  p.ARES = ask_float(m, 16, 57, "A RES (<416)= ", site::after_ares);
  p.BRES = ask_float(m, 17, 57, "B RES (<416)= ", site::after_bres);
  show_figure(m, 18, 57, "AMPLIF=", magnification(m, p));
  show_at(m, 19, 56, separator);
  show_at(m, 20, 57, "Max nbr of Iterations");
  show_at(m, 21, 57, " (aprox range 20-200)");

  p.NMAX = ask_float(m, 22, 57, "N max= ", site::after_nmax);
  show_at(m, 23, 55, Text(24, ' '));
  p.GRADE = ask_answer(m, 23, 58, "Grade [Y/N] = ");
  p.LINEPOINT = ask_answer(m, 24, 57, "Line/Point [L/P]=");
}

}  // namespace mandel16
