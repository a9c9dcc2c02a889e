#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "platform/picture_script.h"
#include "platform/scripted_keys.h"
#include "platform/web_counters.h"

namespace mandel16 {

struct PageKeyDown;

// The screen on a web page: the 640 x 480 pixels in the page's canvas
// (enlarged by the page to fill its room), the page's keys in code page 437
// (the keyboard's, the on-screen keypad's, a device keyboard's, a paste's),
// beside the canvas the terminal that shows the program's last words, and a
// transcript of the dialog for a screen reader.
// The program runs on the page's one thread: while it waits or refreshes, it
// hands the thread back to the browser (through the compiler's asynchronous
// unwinding), which then draws the page and delivers the keys.
//
// A page opened at a link with a key script (#keys=...) types the script first,
// as the replay tool does, in the program's first run; the page's own keys
// follow it. At every new-picture question the page is given the screen and
// the key script that draws it again.
class WebPlatform : public Platform {
 public:
  WebPlatform();
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  bool open_screen() override;
  void close_screen() override;
  bool refresh(const Framebuffer& pixels, KeyQueue& keys) override;
  bool wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) override;
  // Puts the line in the page's transcript, which a screen reader reads out.
  void hear_line(const Text& line) override;
  // Keeps the screen and the key script of the picture for the page's buttons.
  void asking_new_picture(int picture, KeyQueue& keys) override;
  // The page's count workers, where it has them.
  OutsideCounters* outside_counters() override;

  // Shows what the program wrote on its terminal (a failure report, or
  // nothing) and the button that starts the program again; returns when that
  // button has been pressed.
  void end_and_wait_for_restart(std::string_view terminal);

  // Takes in a key-down of the page, the browser's or one the page makes for
  // its own keys: true when the page must not act on the key itself.
  bool take_key_down(const PageKeyDown& event);

 private:
  void show(const Framebuffer& pixels);
  // Gives the program the keys that are its next: those taken back at the
  // question, else the link's (the next batch when it waits with an empty
  // queue), else the page's.
  void give_keys(KeyQueue& keys, bool waiting);

  std::vector<std::uint32_t> rgba_;  // the screen in the canvas's colours
  KeyQueue arrived_;                 // keys pressed since the program last looked
  ScriptedKeys link_;                // the link's keys, in the first run only
  KeyQueue taken_back_;              // queued at the new-picture question
  PictureScript typed_;              // the keys of the run's finished pictures
  std::optional<int> asking_;        // the picture whose question waits to be shown
  WebCounters counters_;
  bool open_ = false;
};

}  // namespace mandel16
