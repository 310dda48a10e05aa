#pragma once

// The program's two windows as they must stand at 100 %, 150 % and 200 % display scaling:
// worked out by hand from the designed numbers at 96 DPI (app/unit1_layout.cpp,
// about/unit2.cpp) as the system scales them, each edge on its own (MulDiv: the product,
// rounded half away from zero), so that a size is the difference of its scaled edges.
// Button1 of the main window, at 11,12 and 75 x 25, lies at 150 % at 16.5 -> 17, 18 with
// right edge 86 x 1.5 = 129 and bottom edge 37 x 1.5 = 55.5 -> 56: 112 x 38.

#include <optional>
#include <ostream>

namespace win32_test {

struct Box {
  int left, top, width, height;
  friend bool operator==(const Box&, const Box&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << box.left << "," << box.top << " " << box.width << "x" << box.height;
}

// A value at each DPI the windows are tested at.
template <class T>
struct AtDpi {
  T at96, at144, at192;
  // Nothing for a DPI the table does not know.
  std::optional<T> At(unsigned dpi) const {
    if (dpi == 96) return at96;
    if (dpi == 144) return at144;
    if (dpi == 192) return at192;
    return std::nullopt;
  }
};

// A window: its frame's corner on the screen and its client area's size.
struct WindowPlace {
  const char* form;
  AtDpi<Box> place;
};

inline const WindowPlace kWindowPlaces[] = {
    {"Form1", {{340, 163, 361, 340}, {510, 245, 542, 510}, {680, 326, 722, 680}}},
    {"Form2", {{410, 269, 380, 341}, {615, 404, 570, 512}, {820, 538, 760, 682}}},
};

// The main window's client area in advanced mode, where it is 450 high.
inline const AtDpi<Box> kAdvancedClientArea{{0, 0, 361, 450}, {0, 0, 542, 675}, {0, 0, 722, 900}};

// Every control's place within its parent's client area; labels then fit their text from
// the place's corner.
struct ControlPlace {
  const char* form;
  const char* control;
  AtDpi<Box> place;
};

inline const ControlPlace kControlPlaces[] = {
    {"Form1", "Panel1", {{0, 0, 361, 340}, {0, 0, 542, 510}, {0, 0, 722, 680}}},
    {"Form1", "Label1", {{64, 2, 234, 91}, {96, 3, 351, 137}, {128, 4, 468, 182}}},
    {"Form1", "Label2", {{320, 320, 30, 13}, {480, 480, 45, 20}, {640, 640, 60, 26}}},
    {"Form1", "Label3", {{72, 216, 32, 13}, {108, 324, 48, 20}, {144, 432, 64, 26}}},
    {"Form1", "Bevel1", {{0, 344, 361, 9}, {0, 516, 542, 14}, {0, 688, 722, 18}}},
    {"Form1", "RadioGroup1", {{8, 112, 345, 89}, {12, 168, 518, 134}, {16, 224, 690, 178}}},
    {"Form1", "RadioButton1", {{24, 128, 313, 17}, {36, 192, 470, 26}, {48, 256, 626, 34}}},
    {"Form1", "RadioButton2", {{24, 144, 321, 17}, {36, 216, 482, 26}, {48, 288, 642, 34}}},
    {"Form1", "RadioButton3", {{24, 160, 321, 17}, {36, 240, 482, 26}, {48, 320, 642, 34}}},
    {"Form1", "RadioButton4", {{24, 176, 321, 17}, {36, 264, 482, 26}, {48, 352, 642, 34}}},
    {"Form1", "Panel2", {{88, 240, 185, 49}, {132, 360, 278, 74}, {176, 480, 370, 98}}},
    {"Form1", "Button1", {{11, 12, 75, 25}, {17, 18, 112, 38}, {22, 24, 150, 50}}},
    {"Form1", "Button2", {{99, 12, 75, 25}, {149, 18, 112, 38}, {198, 24, 150, 50}}},
    {"Form1", "Button3", {{64, 44, 65, 17}, {96, 66, 98, 26}, {128, 88, 130, 34}}},
    {"Form1", "Button4", {{16, 312, 49, 17}, {24, 468, 74, 26}, {32, 624, 98, 34}}},
    {"Form1", "Button5", {{72, 312, 49, 17}, {108, 468, 74, 26}, {144, 624, 98, 34}}},
    {"Form1", "CheckBox1", {{136, 312, 145, 17}, {204, 468, 218, 26}, {272, 624, 290, 34}}},
    {"Form1", "CheckBox3", {{16, 424, 297, 17}, {24, 636, 446, 26}, {32, 848, 594, 34}}},
    {"Form1", "CheckBox4", {{32, 392, 97, 17}, {48, 588, 146, 26}, {64, 784, 194, 34}}},
    {"Form1", "Button6", {{32, 368, 89, 17}, {48, 552, 134, 26}, {64, 736, 178, 34}}},
    {"Form2", "Label1", {{24, 16, 40, 13}, {36, 24, 60, 20}, {48, 32, 80, 26}}},
    {"Form2", "Label2", {{24, 40, 315, 26}, {36, 60, 473, 39}, {48, 80, 630, 52}}},
    {"Form2", "Label3", {{24, 72, 311, 39}, {36, 108, 467, 59}, {48, 144, 622, 78}}},
    {"Form2", "Label4", {{24, 136, 149, 13}, {36, 204, 224, 20}, {48, 272, 298, 26}}},
    {"Form2", "Label5", {{24, 160, 308, 26}, {36, 240, 462, 39}, {48, 320, 616, 52}}},
    {"Form2", "Label6", {{24, 192, 268, 13}, {36, 288, 402, 20}, {48, 384, 536, 26}}},
    {"Form2", "Label7", {{24, 224, 121, 13}, {36, 336, 182, 20}, {48, 448, 242, 26}}},
    {"Form2", "Button1", {{24, 256, 57, 17}, {36, 384, 86, 26}, {48, 512, 114, 34}}},
    {"Form2", "Button2", {{24, 280, 57, 17}, {36, 420, 86, 26}, {48, 560, 114, 34}}},
    {"Form2", "Button3", {{24, 312, 81, 17}, {36, 468, 122, 26}, {48, 624, 162, 34}}},
    {"Form2", "Panel1", {{128, 264, 241, 57}, {192, 396, 362, 86}, {256, 528, 482, 114}}},
    {"Form2", "Label8", {{8, 8, 210, 39}, {12, 12, 315, 59}, {16, 16, 420, 78}}},
};

// The character heights of the window's font (11 pixels as designed) and of the banner's
// (80).
inline const AtDpi<int> kWindowFontHeight{11, 17, 22};
inline const AtDpi<int> kBannerFontHeight{80, 120, 160};

}  // namespace win32_test
