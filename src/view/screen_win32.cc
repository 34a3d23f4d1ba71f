// The picture screen on Windows, drawn with GDI: the frame is an 8-bit DIB
// whose colour table is the VGA palette, stretched by StretchDIBits to a
// whole multiple of its size, one pixel to a square of pixels.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text_win32.h"
#include "view/screen_win32.h"

namespace kit {

namespace {

constexpr wchar_t kWindowClass[] = L"texkit picture";

HWND hwnd(void* w) { return static_cast<HWND>(w); }

// SDL_VIDEODRIVER=dummy or offscreen, as headless build scripts set it,
// means no display here as it does for the SDL2 screen.
bool invisible_driver_asked() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver == nullptr) return false;
  std::string name(driver);
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name == "dummy" || name == "offscreen";
}

// A service or a session without a desktop shows no window.
bool desktop_visible() {
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
    return true;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

struct Win32ScreenWindow {
  static LRESULT CALLBACK procedure(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* screen = reinterpret_cast<Win32Screen*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    switch (message) {
      case WM_PAINT:
        if (screen != nullptr) {
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(w, &ps);
          screen->paint(dc);
          EndPaint(w, &ps);
          return 0;
        }
        break;
      case WM_ERASEBKGND:
        return 1;  // the picture covers the whole window
      case WM_CLOSE:
        // Closing the window (its close box, Alt+F4) is told to the viewer,
        // which closes it.
        if (screen != nullptr) screen->close_asked_ = true;
        return 0;
      default:
        break;
    }
    return DefWindowProcW(w, message, wparam, lparam);
  }
};

Win32Screen::Win32Screen(int scale) : scale_(scale), frame_(kScreenBytes, 0) {}

Win32Screen::~Win32Screen() { close(); }

bool Win32Screen::open() {
  if (window_ != nullptr) return true;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(instance, kWindowClass, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Win32ScreenWindow::procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc)) return false;
  }
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT area{0, 0, kScreenWidth * scale_, kScreenHeight * scale_};
  AdjustWindowRectEx(&area, style, FALSE, 0);
  HWND w = CreateWindowExW(0, kWindowClass, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, area.right - area.left,
                           area.bottom - area.top, nullptr, nullptr, instance, nullptr);
  if (w == nullptr) return false;
  SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  window_ = w;
  close_asked_ = false;
  std::fill(frame_.begin(), frame_.end(), uint8_t{0});
  ShowWindow(w, SW_SHOWNORMAL);
  SetForegroundWindow(w);
  UpdateWindow(w);
  return true;
}

void Win32Screen::close() {
  if (window_ == nullptr) return;
  SetWindowLongPtrW(hwnd(window_), GWLP_USERDATA, 0);
  DestroyWindow(hwnd(window_));
  window_ = nullptr;
  // Let the window go away now, not with the next message.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) break;
    DispatchMessageW(&msg);
  }
}

void Win32Screen::set_palette(const DacTable& dac) { dac_ = dac; }

void Win32Screen::present(std::span<const uint8_t> frame, std::string_view title) {
  std::copy_n(frame.begin(), std::min(frame.size(), frame_.size()), frame_.begin());
  if (window_ == nullptr) return;
  SetWindowTextW(hwnd(window_), to_wide(title).c_str());
  InvalidateRect(hwnd(window_), nullptr, FALSE);
  UpdateWindow(hwnd(window_));
}

// The 6-bit colour components are shown as the VGA would show them: times 4.
void Win32Screen::paint(void* dc) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = kScreenWidth;
  info.header.biHeight = -kScreenHeight;  // line 0 at the top
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  for (size_t i = 0; i < 256; ++i) {
    info.colours[i].rgbRed = uint8_t((dac_[3 * i] & 63) << 2);
    info.colours[i].rgbGreen = uint8_t((dac_[3 * i + 1] & 63) << 2);
    info.colours[i].rgbBlue = uint8_t((dac_[3 * i + 2] & 63) << 2);
  }
  HDC hdc = static_cast<HDC>(dc);
  SetStretchBltMode(hdc, COLORONCOLOR);  // whole pixels, no blending
  StretchDIBits(hdc, 0, 0, kScreenWidth * scale_, kScreenHeight * scale_, 0, 0, kScreenWidth, kScreenHeight,
                frame_.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

std::optional<Key> Win32Screen::wait_key() {
  for (;;) {
    if (close_asked_) {
      close_asked_ = false;
      return std::nullopt;
    }
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) return std::nullopt;  // no messages can come any more
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    // Alt+F4 closes the window, as everywhere.
    if (key && !(msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4)) {
      KeyModifiers held;
      held.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      held.ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
      held.caps_lock = (GetKeyState(VK_CAPITAL) & 1) != 0;
      const bool extended = (msg.lParam & (LPARAM(1) << 24)) != 0;
      return translate_key(unsigned(msg.wParam), extended, held);
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

Key Win32Screen::translate_key(unsigned vk, bool extended, KeyModifiers held) {
  if (vk >= 'A' && vk <= 'Z') return pc_key(letter_key(int(vk - 'A')), held);
  if (vk >= '0' && vk <= '9') return pc_key(digit_key(int(vk - '0')), held);
  // The keypad sends its digits with Num Lock on, and the cursor keys (not
  // extended) without: both move the window, the digits also type themselves.
  KeyModifiers num_lock = held;
  num_lock.num_lock = true;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return pc_key(pad_key(int(vk - VK_NUMPAD0)), num_lock);
  switch (vk) {
    case VK_DECIMAL:
      return pc_key(PcKey::pad_period, num_lock);
    case VK_CLEAR:  // keypad 5 without Num Lock
      return pc_key(pad_key(5), held);
    case VK_INSERT:  // keypad 0 without Num Lock; the grey key is none of the PC's here
      return pc_key(extended ? PcKey::none : pad_key(0), held);
    case VK_DELETE:
      return pc_key(extended ? PcKey::none : PcKey::pad_period, held);
    case VK_SUBTRACT:
      return pc_key(PcKey::pad_minus, held);
    case VK_ADD:
      return pc_key(PcKey::pad_plus, held);
    case VK_HOME:
      return pc_key(PcKey::home, held);
    case VK_UP:
      return pc_key(PcKey::up, held);
    case VK_PRIOR:
      return pc_key(PcKey::page_up, held);
    case VK_LEFT:
      return pc_key(PcKey::left, held);
    case VK_RIGHT:
      return pc_key(PcKey::right, held);
    case VK_END:
      return pc_key(PcKey::end, held);
    case VK_DOWN:
      return pc_key(PcKey::down, held);
    case VK_NEXT:
      return pc_key(PcKey::page_down, held);
    case VK_ESCAPE:
      return pc_key(PcKey::escape, held);
    case VK_RETURN:
      return pc_key(PcKey::enter, held);
    case VK_SPACE:
      return pc_key(PcKey::space, held);
    case VK_TAB:
      return pc_key(PcKey::tab, held);
    case VK_BACK:
      return pc_key(PcKey::backspace, held);
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return pc_key(PcKey::none, held);
    default:
      break;
  }
  // Any other key: the character it types without Shift.
  return unlisted_key(MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFF, held);
}

std::unique_ptr<Screen> make_host_screen() {
  if (invisible_driver_asked() || !desktop_visible()) return nullptr;
  // Whole screen pixels: a window the system does not scale for the
  // display's DPI, which would blur the picture's pixels.
  SetProcessDPIAware();
  // The largest whole factor at which the window fits the desktop's work
  // area with its frame, at least 2.
  int scale = 2;
  RECT work{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
    const int w = (work.right - work.left) - (frame.right - frame.left);
    const int h = (work.bottom - work.top) - (frame.bottom - frame.top);
    scale = std::max(2, std::min(w / kScreenWidth, h / kScreenHeight));
  }
  return std::make_unique<Win32Screen>(scale);
}

}  // namespace kit
