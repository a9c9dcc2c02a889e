#include "app/picture_cycle.h"

#include "app/parameter_dialog.h"
#include "app/print_step.h"
#include "core/site_numbers.h"
#include "render/grid_overlay.h"
#include "render/scan/region_scan.h"
#include "screen/graphics_screen.h"
#include "screen/line_input.h"
#include "screen/machine.h"
#include "screen/text_output.h"

namespace mandel16 {
namespace {

const Text exit_hint = "< Esc > = SAIR";
const Text credit_line = "mandel16 (GPL)";
const Text new_picture_question = "NEW GRAPHIC ? [Y/N]:";

void show_value(Machine& m, int row, int column, double value) {
  locate(m, row, column);
  print_number(m, value);
  end_line(m);
}

// Every value of the program zero or empty again, no failure pending, no world window.
void reset_program_state(Machine& m, PlotParameters& p) {
  p = PlotParameters{};
  m.failure = PendingFailure{};
  set_world_window(m, no_world_window);
}

void set_up_picture(Machine& m, PlotParameters& p) {
  set_graphics_mode(m, site::set_graphics_mode);
  reset_program_state(m, p);
  // The viewport is the whole screen again, so this blanks all of it.
  clear_screen(m);
  set_graphics_mode(m, site::set_graphics_mode);
  set_picture_viewport(m);
  show_at(m, 28, 65, exit_hint);
  show_at(m, 27, 60, credit_line);
}

void set_picture_window(Machine& m, const PlotParameters& p) {
  const float a1 = store_float(m.failure, p.A1);
  const float b2 = store_float(m.failure, p.B2);
  const float a2 = store_float(m.failure, p.A2);
  const float b1 = store_float(m.failure, p.B1);
  set_world_window(m, a1, b2, a2, b1, site::set_world_window);
  check_pending(m.failure, site::after_world_window);
}

void label_corners(Machine& m, const PlotParameters& p) {
  show_value(m, 28, 1, p.A1);
  show_value(m, 28, 43, p.A2);
  show_value(m, 2, 55, p.B2);
  show_value(m, 26, 55, p.B1);
}

// Asks until the answer is Y (returns, for a new picture) or N (ends the program).
void ask_new_picture(Machine& m, int picture) {
  for (;;) {
    m.platform.asking_new_picture(picture, m.keys);
    show_at(m, 25, 55, Text(24, ' '));
    locate(m, 25, 55);
    const Text answer = normalise_answer(input_line(m, new_picture_question));
    if (answer == "Y") return;
    if (answer == "N") end_program();
  }
}

}  // namespace

void set_picture_viewport(Machine& m) {
  set_viewport(m, picture_area.left, picture_area.top, picture_area.right, picture_area.bottom, 0,
               11, site::set_viewport);
}

void run_picture_cycle(Machine& m) {
  // Kept from picture to picture: its threads come up while the first
  // dialog is answered, so that no picture waits for them, sleep until a
  // picture is worth sharing out, and are joined as the program's end unwinds
  // from here.
  WorkerTeam workers;
  workers.start();
  PlotParameters p;
  // A new picture starts over from the set-up; nothing of the previous one is
  // kept but the screen's graphics mode, and nothing piles up from picture to picture.
  for (int picture = 1;; ++picture) {
    set_up_picture(m, p);
    run_parameter_dialog(m, p);
    set_picture_window(m, p);
    label_corners(m, p);
    scan_region(m, p, workers);
    if (p.GRADE == "Y") draw_grid(m, p);
    ask_new_picture(m, picture);
  }
}

}  // namespace mandel16
