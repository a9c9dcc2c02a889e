#pragma once

#include <span>

#include "core/framebuffer.h"

namespace mandel16 {

// The 640 x 480 screen that a capture of the plotter's window shows. The
// capture is an X window dump (the XWD format, as xwd writes it) of a
// TrueColor or DirectColor window with 8 bits a colour channel. The window
// shows the screen enlarged by the largest whole number that fits, centred,
// with black bars around; each screen pixel is read at the centre of its
// enlarged square and must be one of the 16 palette colours exactly. Throws
// std::runtime_error, saying why, for any other capture.
Framebuffer screen_from_capture(std::span<const unsigned char> xwd);

}  // namespace mandel16
