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

// PC keyboard scan codes of the letter keys A..Z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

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
        // Closing the window is a key for the viewer (Esc), which closes it.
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

Key Win32Screen::wait_key() {
  for (;;) {
    if (close_asked_) {
      close_asked_ = false;
      return keys::kEsc;
    }
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) return keys::kEsc;  // no messages can come any more
    const bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    // Alt+F4 closes the window, as everywhere.
    if (key && !(msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4)) {
      unsigned modifiers = 0;
      if (GetKeyState(VK_SHIFT) & 0x8000) modifiers |= kShift;
      if (GetKeyState(VK_CONTROL) & 0x8000) modifiers |= kCtrl;
      if (GetKeyState(VK_CAPITAL) & 1) modifiers |= kCapsLock;
      const bool extended = (msg.lParam & (LPARAM(1) << 24)) != 0;
      return translate_key(unsigned(msg.wParam), extended, modifiers);
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

Key Win32Screen::translate_key(unsigned vk, bool extended, unsigned modifiers) {
  const bool ctrl = (modifiers & kCtrl) != 0;
  const bool upper = ((modifiers & kShift) != 0) != ((modifiers & kCapsLock) != 0);
  if (vk >= 'A' && vk <= 'Z') {
    const int letter = int(vk - 'A');
    const uint8_t character = ctrl ? uint8_t(letter + 1) : uint8_t((upper ? 'A' : 'a') + letter);
    return Key{kLetterScan[letter], character};
  }
  if (vk >= '0' && vk <= '9') {
    const int index = vk == '0' ? 9 : int(vk - '1');  // 1..9, then 0
    return Key{uint8_t(2 + index), uint8_t(vk)};
  }
  // The keypad sends its digits with Num Lock on, and the cursor keys
  // without: both move the window, the digits also type themselves.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    static constexpr uint8_t kPadScan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    return Key{kPadScan[vk - VK_NUMPAD0], uint8_t('0' + (vk - VK_NUMPAD0))};
  }
  switch (vk) {
    case VK_HOME:
      return keys::kHomeKey;
    case VK_UP:
      return keys::kUpKey;
    case VK_PRIOR:
      return keys::kPageUpKey;
    case VK_LEFT:
      return keys::kLeftKey;
    case VK_RIGHT:
      return keys::kRightKey;
    case VK_END:
      return keys::kEndKey;
    case VK_DOWN:
      return keys::kDownKey;
    case VK_NEXT:
      return keys::kPageDownKey;
    case VK_CLEAR:  // keypad 5 without Num Lock
      return Key{76, 0};
    case VK_INSERT:  // keypad 0 without Num Lock; the grey key is none of the PC's
      return extended ? Key{} : Key{82, 0};
    case VK_DELETE:
      return extended ? Key{} : Key{83, 0};
    case VK_DECIMAL:
      return Key{83, '.'};
    case VK_SUBTRACT:
      return Key{74, '-'};
    case VK_ADD:
      return Key{78, '+'};
    case VK_ESCAPE:
      return keys::kEsc;
    case VK_RETURN:
      return keys::kEnter;
    case VK_SPACE:
      return keys::kSpace;
    case VK_TAB:
      return Key{15, 9};
    case VK_BACK:
      return Key{14, 8};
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
      return Key{};
    default:
      break;
  }
  // Any other key: the character it types without Shift, when a plain one,
  // else nothing the viewer acts on.
  const UINT typed = MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFF;
  const uint8_t character = typed > 32 && typed < 127 && !ctrl ? uint8_t(typed) : uint8_t{0};
  return Key{0, character};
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
