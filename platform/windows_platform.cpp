#include "platform/windows_platform.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/palette.h"
#include "platform/windows_keys.h"

namespace mandel16 {
namespace {

constexpr wchar_t window_class_name[] = L"mandel16";
constexpr wchar_t window_title[] = L"mandel16";
constexpr DWORD windowed_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD full_screen_style = WS_POPUP;

// An 8-bit device-independent bitmap of the screen, top row first, whose
// 256 colours repeat the palette: a pixel's low four bits pick its colour.
struct IndexedBitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

IndexedBitmapInfo indexed_bitmap_info() {
  IndexedBitmapInfo info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = screen_width;
  info.header.biHeight = -screen_height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = std::size(info.colours);
  for (std::size_t index = 0; index < std::size(info.colours); ++index) {
    const Rgb& rgb = palette[index % palette.size()];
    info.colours[index] = RGBQUAD{rgb.blue, rgb.green, rgb.red, 0};
  }
  return info;
}

// The size of a window whose client area is `scale` times the screen.
SIZE window_size_for(int scale) {
  RECT frame{0, 0, scale * screen_width, scale * screen_height};
  AdjustWindowRectEx(&frame, windowed_style, FALSE, 0);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// Twice the size where the desktop has the room, else the screen's own size.
int initial_window_scale() {
  RECT work{};
  const SIZE twice = window_size_for(2);
  const bool room_for_double = SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) &&
                               work.right - work.left >= twice.cx &&
                               work.bottom - work.top >= twice.cy;
  return room_for_double ? 2 : 1;
}

// The program's icon as the system's; none when there is no picture or it
// cannot be made (the window then has the system's own).
HICON icon_of(const WindowsPlatform::Icon& picture) {
  if (picture.indices.empty()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.size;
  info.bmiHeader.biHeight = -picture.size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HBITMAP mask = CreateBitmap(picture.size, picture.size, 1, 1, nullptr);
  HICON icon = nullptr;
  if (colour && mask) {
    auto* pixel = static_cast<std::uint32_t*>(bits);
    for (const std::uint8_t index : picture.indices) {
      const Rgb& rgb = palette[index & 15];
      *pixel++ =
          0xFF000000u | std::uint32_t{rgb.red} << 16 | std::uint32_t{rgb.green} << 8 | rgb.blue;
    }
    ICONINFO parts{TRUE, 0, 0, mask, colour};
    icon = CreateIconIndirect(&parts);
  }
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return icon;
}

KeyModifiers held_modifiers() {
  const auto down = [](int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; };
  // AltGr comes as the left Ctrl with the right Alt.
  return {.ctrl = down(VK_CONTROL),
          .alt = down(VK_MENU),
          .alt_gr = down(VK_RMENU) && down(VK_LCONTROL)};
}

}  // namespace

struct WindowsPlatform::Window {
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (handle) DestroyWindow(handle);
    if (icon) DestroyIcon(icon);
  }

  // Paints the pixels last shown, enlarged, in the middle of the client
  // area, and black around them.
  void paint(HDC context) const;

  void show(const Framebuffer& pixels) {
    shown = &pixels;
    const HDC context = GetDC(handle);
    paint(context);
    ReleaseDC(handle, context);
  }

  // Takes in one message of the thread's queue: queues the keys, notes a
  // request to close, passes the rest on to the window.
  void take_message(MSG& message, KeyQueue& keys);

  // Between the window and a borderless window over the whole monitor.
  void toggle_full_screen();

  static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);

  HWND handle = nullptr;
  HICON icon = nullptr;
  IndexedBitmapInfo bitmap = indexed_bitmap_info();
  const Framebuffer* shown = nullptr;
  WindowsKeyTranslator key_translator;
  bool close_requested = false;
  bool full_screen = false;
  WINDOWPLACEMENT windowed_placement = [] {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    return placement;
  }();
};

void WindowsPlatform::Window::paint(HDC context) const {
  RECT client{};
  GetClientRect(handle, &client);
  const int scale = std::max(1, static_cast<int>(std::min(client.right / screen_width,
                                                          client.bottom / screen_height)));
  const int width = scale * screen_width, height = scale * screen_height;
  const int left = static_cast<int>(client.right - width) / 2,
            top = static_cast<int>(client.bottom - height) / 2;
  if (shown) {
    // Each pixel a sharp square: whole pixels copied, never blended.
    SetStretchBltMode(context, COLORONCOLOR);
    StretchDIBits(context, left, top, width, height, 0, 0, screen_width, screen_height,
                  shown->data(), reinterpret_cast<const BITMAPINFO*>(&bitmap), DIB_RGB_COLORS,
                  SRCCOPY);
    ExcludeClipRect(context, left, top, left + width, top + height);
  }
  FillRect(context, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void WindowsPlatform::Window::take_message(MSG& message, KeyQueue& keys) {
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      switch (key_translator.take_key_down(static_cast<unsigned>(message.wParam),
                                           static_cast<std::uint32_t>(message.lParam),
                                           held_modifiers(), keys)) {
        case WindowsKeyTranslator::KeyDown::leaves_character:
          TranslateMessage(&message);
          break;
        case WindowsKeyTranslator::KeyDown::toggles_full_screen:
          toggle_full_screen();
          break;
        case WindowsKeyTranslator::KeyDown::closes:
          // The way the close button goes, to WM_CLOSE.
          PostMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
        case WindowsKeyTranslator::KeyDown::queued:
          break;
      }
      return;
    case WM_CHAR:
    case WM_SYSCHAR:
      key_translator.take_character(static_cast<char16_t>(message.wParam), keys);
      return;
    // The keys belong to the program: none opens the window's menu.
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      return;
    default:
      DispatchMessageW(&message);
  }
}

void WindowsPlatform::Window::toggle_full_screen() {
  if (!full_screen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowPlacement(handle, &windowed_placement) ||
        !GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor))
      return;
    const RECT& area = monitor.rcMonitor;
    SetWindowLongPtrW(handle, GWL_STYLE, full_screen_style | WS_VISIBLE);
    SetWindowPos(handle, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    SetWindowLongPtrW(handle, GWL_STYLE, windowed_style | WS_VISIBLE);
    SetWindowPlacement(handle, &windowed_placement);
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  full_screen = !full_screen;
  InvalidateRect(handle, nullptr, FALSE);
}

LRESULT CALLBACK WindowsPlatform::Window::procedure(HWND handle, UINT message, WPARAM wparam,
                                                    LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  if (!window) return DefWindowProcW(handle, message, wparam, lparam);
  switch (message) {
    case WM_CLOSE:
      // The program ends when it next looks; the window stays until then.
      window->close_requested = true;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC context = BeginPaint(handle, &paint);
      window->paint(context);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      const SIZE smallest = window_size_for(1);
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{smallest.cx, smallest.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another density: the size the system suggests.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(handle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      return DefWindowProcW(handle, message, wparam, lparam);
  }
}

WindowsPlatform::WindowsPlatform(Icon icon) : icon_(std::move(icon)) {}

WindowsPlatform::~WindowsPlatform() { close_screen(); }

bool WindowsPlatform::open_screen() {
  if (window_) return true;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  auto window = std::make_unique<Window>();
  window->icon = icon_of(icon_);
  WNDCLASSEXW window_class{};
  if (!GetClassInfoExW(instance, window_class_name, &window_class)) {
    window_class = WNDCLASSEXW{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &Window::procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.lpszClassName = window_class_name;
    if (!RegisterClassExW(&window_class)) return false;
  }
  const SIZE size = window_size_for(initial_window_scale());
  window->handle =
      CreateWindowExW(0, window_class_name, window_title, windowed_style, CW_USEDEFAULT,
                      CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, window.get());
  if (!window->handle) return false;
  // The window appears once it has its icon, so that the desktop never shows it without.
  if (window->icon) {
    SendMessageW(window->handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon));
    SendMessageW(window->handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon));
  }
  ShowWindow(window->handle, SW_SHOWNORMAL);
  SetForegroundWindow(window->handle);
  // The screen starts black.
  UpdateWindow(window->handle);
  window_ = std::move(window);
  return true;
}

void WindowsPlatform::close_screen() { window_.reset(); }

// Without a window there is nothing to show and no keyboard to read: the same
// as a window closed.
bool WindowsPlatform::refresh(const Framebuffer& pixels, KeyQueue& keys) {
  if (!window_) return false;
  window_->show(pixels);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) window_->take_message(message, keys);
  window_->key_translator.messages_drained();
  return !window_->close_requested;
}

bool WindowsPlatform::wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) {
  if (!window_) return false;
  window_->show(pixels);
  while (keys.empty() && !window_->close_requested) {
    // Asleep until a message comes: a repaint, a key, a request to close.
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
    window_->take_message(message, keys);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) window_->take_message(message, keys);
    window_->key_translator.messages_drained();
  }
  return !window_->close_requested;
}

}  // namespace mandel16
