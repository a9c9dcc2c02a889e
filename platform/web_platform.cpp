#include "platform/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstddef>
#include <string>

#include "platform/cp437.h"
#include "platform/web_keys.h"
#include "core/palette.h"

// The page's side (platform/web/page.js) as the program sees it. The
// asynchronous ones return to the browser until their promise is settled.

// Puts the 640 x 480 pixels, 4 bytes each in the order red, green, blue, alpha,
// into the canvas.
EM_JS(void, page_show_screen, (const void* rgba), { mandel16Page.showScreen(HEAPU8, rgba); });

// Lets the browser draw the page and deliver the events that have come in.
EM_ASYNC_JS(void, page_yield, (), { await mandel16Page.yieldToBrowser(); });

// Returns once a key has arrived (page_key_arrived).
EM_ASYNC_JS(void, page_wait_for_key, (), { await mandel16Page.waitForKey(); });
EM_JS(void, page_key_arrived, (), { mandel16Page.keyArrived(); });

EM_JS(void, page_toggle_full_screen, (), { mandel16Page.toggleFullScreen(); });

// Gives the page the way to type keys of its own (its keypad, a device's
// keyboard on the screen, a paste): as key-downs named as the browser names
// them, each to be taken as mandel16_take_page_key takes it.
EM_JS(void, page_connect_keys, (void* platform), {
  mandel16Page.connectKeys((code, key) => Module.ccall("mandel16_take_page_key", "number",
                                                      ["number", "string", "string"], [platform, code, key]) !== 0);
});

// A line of the dialog for the page's transcript: `length` UTF-16 code units.
EM_JS(void, page_hear_line, (const char16_t* text, int length),
      { mandel16Page.hearLine(String.fromCharCode(...HEAPU16.subarray(text >> 1, (text >> 1) + length))); });

// The program runs from page_program_started until page_program_ended, which
// shows the terminal's text and returns once the user starts the program again.
EM_JS(void, page_program_started, (), { mandel16Page.programStarted(); });
EM_ASYNC_JS(void, page_program_ended, (const char* terminal),
            { await mandel16Page.programEnded(UTF8ToString(terminal)); });

namespace mandel16 {
namespace {

// The palette as the canvas's pixels: red in the lowest byte.
constexpr auto palette_rgba = [] {
  std::array<std::uint32_t, palette.size()> colours{};
  for (std::size_t index = 0; index < palette.size(); ++index) {
    const Rgb& rgb = palette[index];
    colours[index] = 0xFF000000u | std::uint32_t{rgb.blue} << 16 | std::uint32_t{rgb.green} << 8 | rgb.red;
  }
  return colours;
}();

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void* platform) {
  return static_cast<WebPlatform*>(platform)->take_key_down(PageKeyDown{.code = event->code,
                                                                         .key = event->key,
                                                                         .ctrl = event->ctrlKey != 0,
                                                                         .alt = event->altKey != 0,
                                                                         .meta = event->metaKey != 0});
}

}  // namespace

// A key-down that the page makes itself: true when the program took it.
extern "C" EMSCRIPTEN_KEEPALIVE int mandel16_take_page_key(void* platform, const char* code, const char* key) {
  return static_cast<WebPlatform*>(platform)->take_key_down(PageKeyDown{.code = code, .key = key}) ? 1 : 0;
}

WebPlatform::WebPlatform() : rgba_(static_cast<std::size_t>(screen_width) * screen_height, palette_rgba[0]) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_key_down);
  page_connect_keys(this);
}

WebPlatform::~WebPlatform() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
}

bool WebPlatform::take_key_down(const PageKeyDown& event) {
  // Between two runs the page's own controls have the keyboard.
  if (!open_) return false;
  const PageKeyAction action = action_of_key_down(event);
  if (action.toggles_full_screen) {
    page_toggle_full_screen();
    return true;
  }
  if (!action.key) return false;
  arrived_.push_back(*action.key);
  page_key_arrived();
  return true;
}

bool WebPlatform::open_screen() {
  // Keys typed while no program ran belong to none.
  arrived_.clear();
  std::fill(rgba_.begin(), rgba_.end(), palette_rgba[0]);
  page_show_screen(rgba_.data());
  page_program_started();
  open_ = true;
  return true;
}

// The canvas goes back to black, as it was before the program started.
void WebPlatform::close_screen() {
  if (!open_) return;
  open_ = false;
  std::fill(rgba_.begin(), rgba_.end(), palette_rgba[0]);
  page_show_screen(rgba_.data());
}

void WebPlatform::end_and_wait_for_restart(std::string_view terminal) {
  page_program_ended(std::string(terminal).c_str());
}

// Read as the replay tool reads the screen's text, without the blanks around it.
void WebPlatform::hear_line(const Text& line) {
  std::u16string text;
  for (const char code : line) text += static_cast<char16_t>(text_character_of_cp437(static_cast<std::uint8_t>(code)));
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return;
  text = text.substr(first, text.find_last_not_of(u' ') - first + 1);
  page_hear_line(text.data(), static_cast<int>(text.size()));
}

void WebPlatform::show(const Framebuffer& pixels) {
  for (std::size_t i = 0; i < pixels.size(); ++i) rgba_[i] = palette_rgba[pixels[i] & 15];
  page_show_screen(rgba_.data());
}

void WebPlatform::move_keys(KeyQueue& keys) {
  keys.insert(keys.end(), arrived_.begin(), arrived_.end());
  arrived_.clear();
}

// A page cannot be closed from within: the program ends with the tab.
bool WebPlatform::refresh(const Framebuffer& pixels, KeyQueue& keys) {
  if (!open_) return false;
  show(pixels);
  page_yield();
  move_keys(keys);
  return true;
}

bool WebPlatform::wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) {
  if (!open_) return false;
  show(pixels);
  while (arrived_.empty()) page_wait_for_key();
  move_keys(keys);
  return true;
}

}  // namespace mandel16
