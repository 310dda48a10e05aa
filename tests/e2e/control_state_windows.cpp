// The state of Vesmo's controls as the system's windows hold it, for the end-to-end
// scenarios of the Windows build. Reads questions from its input, one a line, split by
// tabs: WINDOW (its caption), CAPTION (the control's whole caption) and BOX ("LEFT TOP
// WIDTH HEIGHT" in the window's client area at 96 DPI, from the layout dump). Answers each
// with one line: "CHECKED ENABLED" (yes or no each), a tab and the control's text, empty
// while it is hidden; or "missing" and why. The control is the one captioned so or, where
// none is (the status line, whose caption the program changes), the one at the box's place.
#include <windows.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    wide.data(), static_cast<int>(wide.size()));
  wide.resize(n > 0 ? n : 0);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  std::string text(wide.size() * 3, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(n > 0 ? n : 0);
  return text;
}

// Reads the text the system keeps for the window: no message goes to its program, which
// may be hung.
std::wstring TextOf(HWND window) {
  wchar_t text[512];
  return std::wstring(text, InternalGetWindowText(window, text, 512));
}

std::vector<HWND> Windows(HWND parent) {
  std::vector<HWND> found;
  const auto add = [](HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
  };
  if (parent == nullptr) {
    EnumWindows(add, reinterpret_cast<LPARAM>(&found));
  } else {
    EnumChildWindows(parent, add, reinterpret_cast<LPARAM>(&found));
  }
  return found;
}

// The shown top-level window with the caption, else a hidden one.
HWND WindowCaptioned(const std::wstring& caption) {
  HWND hidden = nullptr;
  for (HWND window : Windows(nullptr)) {
    if (TextOf(window) != caption) continue;
    if (IsWindowVisible(window)) return window;
    hidden = window;
  }
  return hidden;
}

POINT CornerIn(HWND window, HWND control) {
  RECT box;
  GetWindowRect(control, &box);
  POINT corner{box.left, box.top};
  ScreenToClient(window, &corner);
  return corner;
}

std::string Answer(const std::string& line) {
  std::istringstream fields(line);
  std::string window_caption, caption, box;
  std::getline(fields, window_caption, '\t');
  std::getline(fields, caption, '\t');
  std::getline(fields, box);
  HWND window = WindowCaptioned(Wide(window_caption));
  if (window == nullptr) return "missing no window captioned '" + window_caption + "'";
  const std::vector<HWND> controls = Windows(window);
  HWND found = nullptr;
  for (HWND control : controls) {
    if (TextOf(control) == Wide(caption)) found = control;
  }
  if (found == nullptr) {
    LONG left = 0, top = 0;
    std::istringstream(box) >> left >> top;
    for (HWND control : controls) {
      const POINT corner = CornerIn(window, control);
      if (corner.x == left && corner.y == top && Windows(control).empty()) found = control;
    }
  }
  if (found == nullptr) return "missing no control captioned '" + caption + "' nor at its place";
  // A hung program does not answer: its button then reads as unchecked.
  DWORD_PTR check = BST_UNCHECKED;
  SendMessageTimeoutW(found, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check);
  std::string reply = check == BST_CHECKED ? "yes" : "no";
  reply += IsWindowEnabled(found) ? " yes\t" : " no\t";
  if (IsWindowVisible(found)) reply += Narrow(TextOf(found));
  return reply;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << Answer(line) << std::endl;
  }
  return 0;
}
