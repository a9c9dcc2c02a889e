#include "platform/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstddef>
#include <string>

#include "core/palette.h"
#include "platform/cp437.h"
#include "platform/key_script.h"
#include "platform/web_keys.h"

// What follows, to the formatter's "on", is JavaScript in the compiler's
// macros, which the C++ formatter would break.
// clang-format off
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

// A line of the dialog for the page's transcript, in UTF-8.
EM_JS(void, page_hear_line, (const char* text), { mandel16Page.hearLine(UTF8ToString(text)); });

// The program runs from page_program_started until page_program_ended, which
// shows the terminal's text and returns once the user starts the program again.
EM_JS(void, page_program_started, (), { mandel16Page.programStarted(); });
EM_ASYNC_JS(void, page_program_ended, (const char* terminal),
            { await mandel16Page.programEnded(UTF8ToString(terminal)); });

// The page's keeping of pictures (platform/web/picture_keeping.js).

// The key script of the link that opened the page: its size in UTF-8 bytes, or
// -1 for none; then its bytes and a terminating zero, `size` bytes in all.
EM_JS(int, page_link_script_size, (), {
  const script = mandel16Keeping.linkScript();
  return script === null ? -1 : lengthBytesUTF8(script);
});
EM_JS(void, page_copy_link_script, (char* out, int size), { stringToUTF8(mandel16Keeping.linkScript(), out, size); });

// Whether the program types the link's keys, and if not, why.
EM_JS(void, page_link_accepted, (), { mandel16Keeping.linkAccepted(); });
EM_JS(void, page_link_refused, (const char* why), { mandel16Keeping.linkRefused(UTF8ToString(why)); });

// The screen at a new-picture question, as for page_show_screen, and the key
// script that draws it again (empty when it has none).
EM_JS(void, page_picture_finished, (const void* rgba, const char* script, int picture),
      { mandel16Keeping.pictureFinished(HEAPU8, rgba, UTF8ToString(script), picture); });
// clang-format on

namespace mandel16 {
namespace {

// The palette as the canvas's pixels: red in the lowest byte.
constexpr auto palette_rgba = [] {
  std::array<std::uint32_t, palette.size()> colours{};
  for (std::size_t index = 0; index < palette.size(); ++index) {
    const Rgb& rgb = palette[index];
    colours[index] =
        0xFF000000u | std::uint32_t{rgb.blue} << 16 | std::uint32_t{rgb.green} << 8 | rgb.red;
  }
  return colours;
}();

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void* platform) {
  return static_cast<WebPlatform*>(platform)->take_key_down(
      PageKeyDown{.code = event->code,
                  .key = event->key,
                  .ctrl = event->ctrlKey != 0,
                  .alt = event->altKey != 0,
                  .meta = event->metaKey != 0});
}

// A link the program cannot type is refused whole: the program starts untouched.
std::optional<ScriptedKeys> link_keys() {
  const int size = page_link_script_size();
  if (size < 0) return std::nullopt;
  std::string script(static_cast<std::size_t>(size) + 1, '\0');
  page_copy_link_script(script.data(), size + 1);
  script.resize(static_cast<std::size_t>(size));
  try {
    ScriptedKeys keys(parse_key_script(script));
    page_link_accepted();
    return keys;
  } catch (const KeyScriptError& error) {
    page_link_refused(error.what());
    return std::nullopt;
  }
}

}  // namespace

// A key-down that the page makes itself: true when the program took it.
extern "C" EMSCRIPTEN_KEEPALIVE int mandel16_take_page_key(void* platform, const char* code,
                                                           const char* key) {
  return static_cast<WebPlatform*>(platform)->take_key_down(PageKeyDown{.code = code, .key = key})
             ? 1
             : 0;
}

WebPlatform::WebPlatform()
    : rgba_(static_cast<std::size_t>(screen_width) * screen_height, palette_rgba[0]) {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_key_down);
  page_connect_keys(this);
  if (std::optional<ScriptedKeys> keys = link_keys()) link_ = std::move(*keys);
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
  taken_back_.clear();
  typed_ = PictureScript{};
  asking_.reset();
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
  // The link's keys are the first run's; the next starts untouched.
  link_ = ScriptedKeys{};
  std::fill(rgba_.begin(), rgba_.end(), palette_rgba[0]);
  page_show_screen(rgba_.data());
}

void WebPlatform::end_and_wait_for_restart(std::string_view terminal) {
  page_program_ended(std::string(terminal).c_str());
}

// Read as the replay tool reads the screen's text, without the blanks around it.
void WebPlatform::hear_line(const Text& line) {
  std::string text;
  for (const char code : line)
    append_utf8(text, text_character_of_cp437(static_cast<std::uint8_t>(code)));
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  page_hear_line(text.c_str());
}

void WebPlatform::show(const Framebuffer& pixels) {
  for (std::size_t i = 0; i < pixels.size(); ++i) rgba_[i] = palette_rgba[pixels[i] & 15];
  page_show_screen(rgba_.data());
}

void WebPlatform::give_keys(KeyQueue& keys, bool waiting) {
  const std::size_t before = keys.size();
  if (!taken_back_.empty()) {
    keys.insert(keys.end(), taken_back_.begin(), taken_back_.end());
    taken_back_.clear();
  } else if (!link_.done()) {
    // The page's keys wait until the link's have all been typed.
    if (waiting) {
      link_.queue_next(keys);
    } else {
      link_.look(keys);
    }
  } else {
    keys.insert(keys.end(), arrived_.begin(), arrived_.end());
    arrived_.clear();
  }
  for (std::size_t i = before; i < keys.size(); ++i) typed_.given(keys[i]);
}

// A page cannot be closed from within: the program ends with the tab.
bool WebPlatform::refresh(const Framebuffer& pixels, KeyQueue& keys) {
  if (!open_) return false;
  show(pixels);
  page_yield();
  // Keys taken back at the new-picture question stay back until it is shown.
  if (!asking_) give_keys(keys, false);
  return true;
}

bool WebPlatform::wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) {
  if (!open_) return false;
  show(pixels);
  if (asking_) {
    std::string script;
    try {
      script = typed_.script();
    } catch (const KeyScriptError&) {
      // A key without a name in the script's syntax: the picture has no link.
    }
    page_picture_finished(rgba_.data(), script.c_str(), *asking_);
    asking_.reset();
  }
  while (keys.empty()) {
    give_keys(keys, true);
    if (keys.empty() && link_.done() && arrived_.empty()) page_wait_for_key();
  }
  return true;
}

OutsideCounters* WebPlatform::outside_counters() {
  return counters_.size() > 0 ? &counters_ : nullptr;
}

// The screen of the question is the one the program shows when it waits for
// the answer's first key: the keys queued meanwhile wait until then.
void WebPlatform::asking_new_picture(int picture, KeyQueue& keys) {
  typed_.question_asked(keys.size());
  taken_back_.insert(taken_back_.end(), keys.begin(), keys.end());
  keys.clear();
  asking_ = picture;
}

}  // namespace mandel16
