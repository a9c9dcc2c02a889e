#include "platform/sdl_platform.h"

// The program has its own main; the window comes up from open_screen.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/palette.h"
#include "platform/sdl_keys.h"

namespace mandel16 {
namespace {

// The palette as the streaming texture's pixels.
constexpr auto palette_argb = [] {
  std::array<Uint32, palette.size()> colours{};
  for (std::size_t index = 0; index < palette.size(); ++index) {
    const Rgb& rgb = palette[index];
    colours[index] =
        0xFF000000u | Uint32{rgb.red} << 16 | Uint32{rgb.green} << 8 | Uint32{rgb.blue};
  }
  return colours;
}();
constexpr Uint32 texture_format = SDL_PIXELFORMAT_ARGB8888;

// While waiting for a key the window sleeps in the event queue; it wakes at
// this interval even without an event, in case a wake-up goes astray.
constexpr Uint32 key_wait_slice_ms = 500;

// The video drivers that SDL falls back on when no display is reachable: they
// run, but nobody sees their windows.
bool shows_nothing(std::string_view video_driver) {
  return video_driver == "offscreen" || video_driver == "dummy" || video_driver == "evdev";
}

// Twice the size where the desktop has the room, else the screen's own size.
int initial_window_scale() {
  SDL_Rect usable;
  const bool room_for_double = SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
                               usable.w >= 2 * screen_width && usable.h >= 2 * screen_height;
  return room_for_double ? 2 : 1;
}

// Gives the window the program's icon. A window manager that shows no icons
// loses nothing when this fails.
void set_program_icon(SDL_Window* window, SdlPlatform::Icon& picture) {
  if (picture.indices.empty()) return;
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(picture.indices.data(), picture.size, picture.size, 8,
                                         picture.size, SDL_PIXELFORMAT_INDEX8);
  if (!icon) return;
  std::array<SDL_Color, palette.size()> colours;
  for (std::size_t index = 0; index < palette.size(); ++index) {
    colours[index] = {palette[index].red, palette[index].green, palette[index].blue,
                      SDL_ALPHA_OPAQUE};
  }
  SDL_SetPaletteColors(icon->format->palette, colours.data(), 0, static_cast<int>(colours.size()));
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

struct SdlPlatform::Window {
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }

  // Shows the pixels, enlarged, in the middle of the window.
  void show(const Framebuffer& pixels);

  // Takes in one event: queues its keys and notes a request to close. True
  // when the window's contents must be shown again.
  bool take_event(const SDL_Event& event, KeyQueue& keys);

  // Between the window and the full screen of the desktop; the same integer
  // enlargement either way, with black bars around.
  void toggle_full_screen();

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  KeyTranslator key_translator;
  bool close_requested = false;
};

void SdlPlatform::Window::show(const Framebuffer& pixels) {
  void* texels;
  int pitch;
  if (SDL_LockTexture(texture, nullptr, &texels, &pitch) == 0) {
    for (int y = 0; y < screen_height; ++y) {
      auto* row =
          reinterpret_cast<Uint32*>(static_cast<std::byte*>(texels) + std::ptrdiff_t{y} * pitch);
      for (int x = 0; x < screen_width; ++x) row[x] = palette_argb[pixel_at(pixels, x, y) & 15];
    }
    SDL_UnlockTexture(texture);
  }
  // The logical size and integer scale set at opening place the texture; the
  // clear paints the bars around it.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

bool SdlPlatform::Window::take_event(const SDL_Event& event, KeyQueue& keys) {
  switch (event.type) {
    case SDL_QUIT:
      close_requested = true;
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested = true;
      return event.window.event == SDL_WINDOWEVENT_EXPOSED ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    case SDL_RENDER_TARGETS_RESET:
      return true;
    case SDL_KEYDOWN:
      // Alt+Enter belongs to the window; a held Enter repeats the key-down,
      // which must not switch back and forth.
      if (is_full_screen_toggle(event.key.keysym)) {
        if (!event.key.repeat) toggle_full_screen();
        return true;
      }
      [[fallthrough]];
    default:
      key_translator.take_event(event, keys);
      return false;
  }
}

void SdlPlatform::Window::toggle_full_screen() {
  const bool full_screen = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(window, full_screen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

SdlPlatform::SdlPlatform() = default;
SdlPlatform::SdlPlatform(Icon icon) : icon_(std::move(icon)) {}

SdlPlatform::~SdlPlatform() { close_screen(); }

bool SdlPlatform::open_screen() {
  if (window_) return true;
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  if (shows_nothing(SDL_GetCurrentVideoDriver())) {
    SDL_Quit();
    return false;
  }
  // Nearest-neighbour enlargement keeps every pixel a sharp square.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");

  auto window = std::make_unique<Window>();
  const int scale = initial_window_scale();
  window->window =
      SDL_CreateWindow("mandel16", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       scale * screen_width, scale * screen_height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window->window) window->renderer = SDL_CreateRenderer(window->window, -1, 0);
  if (window->renderer) {
    window->texture = SDL_CreateTexture(window->renderer, texture_format,
                                        SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
  }
  // The logical size is scaled to the drawable pixels, not the window's
  // points, so a HiDPI display enlarges by a whole number too.
  const bool ready = window->texture &&
                     SDL_RenderSetLogicalSize(window->renderer, screen_width, screen_height) == 0 &&
                     SDL_RenderSetIntegerScale(window->renderer, SDL_TRUE) == 0;
  if (!ready) {
    window.reset();
    SDL_Quit();
    return false;
  }
  SDL_SetWindowMinimumSize(window->window, screen_width, screen_height);
  // The window appears once it has its icon, so that the desktop never
  // shows it without.
  set_program_icon(window->window, icon_);
  SDL_ShowWindow(window->window);
  SDL_StartTextInput();

  // The screen starts black, all pixels at index 0.
  SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(window->renderer);
  SDL_RenderPresent(window->renderer);
  window_ = std::move(window);
  return true;
}

void SdlPlatform::close_screen() {
  if (!window_) return;
  SDL_StopTextInput();
  window_.reset();
  SDL_Quit();
}

// Without a window there is nothing to show and no keyboard to read: the same
// as a window closed.
bool SdlPlatform::refresh(const Framebuffer& pixels, KeyQueue& keys) {
  if (!window_) return false;
  window_->show(pixels);
  SDL_Event event;
  while (SDL_PollEvent(&event)) window_->take_event(event, keys);
  window_->key_translator.events_drained(keys);
  return !window_->close_requested;
}

bool SdlPlatform::wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) {
  if (!window_) return false;
  window_->show(pixels);
  while (keys.empty() && !window_->close_requested) {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, key_wait_slice_ms)) continue;
    bool show_again = window_->take_event(event, keys);
    while (SDL_PollEvent(&event)) show_again |= window_->take_event(event, keys);
    window_->key_translator.events_drained(keys);
    if (show_again) window_->show(pixels);
  }
  return !window_->close_requested;
}

}  // namespace mandel16
