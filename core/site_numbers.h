#pragma once

// Every check point and every call that can fail at once has its own site
// number, the second number of a failure report. They are listed in one place so
// that they stay distinct.

namespace mandel16::site {

// Screen set-up and world window of the picture cycle.
inline constexpr int set_graphics_mode = 127;
inline constexpr int set_viewport = 131;
inline constexpr int set_world_window = 305;
inline constexpr int after_world_window = 308;
// Any drawing primitive used before the graphics screen exists.
inline constexpr int drawing_without_screen = 113;

// Corner labels and dialog texts are placed with locate at fixed cells.
inline constexpr int locate = 151;
inline constexpr int print_number = 157;

// The region scan.
inline constexpr int after_pa = 428;
inline constexpr int after_pb = 452;
inline constexpr int scan_x_loop_set_up = 470;
inline constexpr int scan_x_loop_test = 476;
inline constexpr int scan_x_loop_step = 482;
inline constexpr int scan_y_loop_set_up = 500;
inline constexpr int scan_y_loop_test = 506;
inline constexpr int scan_y_loop_step = 512;
inline constexpr int after_iteration_start = 640;
inline constexpr int escape_r_test = 652;
inline constexpr int escape_limit_test = 664;
inline constexpr int after_x2 = 708;
inline constexpr int after_y2 = 736;
inline constexpr int after_r = 781;
inline constexpr int after_count_step = 805;
inline constexpr int band_upper_test = 842;
inline constexpr int after_plot_point = 866;
inline constexpr int after_fill_box = 878;

// The grid overlay.
inline constexpr int grid_x_loop_set_up = 920;
inline constexpr int grid_x_loop_test = 926;
inline constexpr int grid_x_loop_step = 932;
inline constexpr int grid_y_loop_set_up = 950;
inline constexpr int grid_y_loop_test = 956;
inline constexpr int grid_y_loop_step = 962;
inline constexpr int after_vertical_grid_line = 980;
inline constexpr int after_horizontal_grid_line = 992;

// The parameter dialog.
inline constexpr int after_a1 = 1175;
inline constexpr int after_a2 = 1208;
inline constexpr int after_da = 1226;
inline constexpr int after_b1 = 1394;
inline constexpr int after_b2 = 1427;
inline constexpr int after_db = 1445;
inline constexpr int after_ares = 1613;
inline constexpr int after_bres = 1646;
inline constexpr int magnification_test = 1700;
inline constexpr int after_nmax = 1901;

}  // namespace mandel16::site
