// The Windows backend on the system's real windows (run under Wine with a display): the
// program's two windows as their models have them, and passing the user's input on to the
// model. The waits are in win32_event_wait_test.cpp.
#include "ui/win32/win32_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "about/unit2.h"
#include "app/services.h"
#include "app/unit1.h"
#include "platform/base/wide_text_windows.h"
#include "tests/support/test_support.h"
#include "tests/ui/win32_scaled_places.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/win32/dpi.h"
#include "ui/win32/images.h"
#include "ui/win32/windows_api.h"

namespace {

using ui::win32::Win32Backend;
using win32_test::Box;

// The program's windows make a client; the tests never start a transfer.
class NoTransfers : public net::HttpClient {
 public:
  void Get(const std::string&) override { throw net::HttpError("no transfers in this test"); }
  void Disconnect() override {}
  bool Connected() override { return false; }
  void SetStallTimeout(std::int32_t) override {}
};

std::string TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return platform::Utf8FromWide(text);
}

// A control's place within its parent's client area.
Box PlaceInParent(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// The place the model gives a control within its parent's client area as this backend
// scales it to dpi (the model's numbers are those at 96 DPI).
Box ModelPlace(const ui::Control& control, UINT dpi) {
  const RECT box =
      ui::win32::ScaledBox(control.Left(), control.Top(), control.Width(), control.Height(), dpi);
  return {box.left, box.top, box.right - box.left, box.bottom - box.top};
}

// The model's client size of a window as this backend scales it to dpi.
Box ModelClientSize(const ui::Form& form, UINT dpi) {
  return {0, 0, ui::win32::Scaled(form.Width(), dpi), ui::win32::Scaled(form.Height(), dpi)};
}

Box ClientSize(HWND window) {
  RECT rect;
  GetClientRect(window, &rect);
  return {0, 0, rect.right, rect.bottom};
}

// What the table says for the window's DPI; the test fails at a DPI it does not know.
template <class T>
T AtDpiOf(HWND window, const win32_test::AtDpi<T>& values) {
  const UINT dpi = ui::win32::DpiOf(window);
  const std::optional<T> value = values.At(dpi);
  if (!value) ADD_FAILURE() << "no expected value at " << dpi << " DPI";
  return value.value_or(T{});
}

// The place a control must have at its window's DPI, from the table.
Box TruePlace(const ui::Control& control, HWND window) {
  for (const auto& row : win32_test::kControlPlaces) {
    if (control.Owner().Name() == row.form && control.Name() == row.control) {
      return AtDpiOf(window, row.place);
    }
  }
  ADD_FAILURE() << "no place for " << control.Owner().Name() << "." << control.Name();
  return {};
}

// The place a window's frame and client area must have at its DPI, from the table.
Box TruePlace(const ui::Form& form, HWND window) {
  for (const auto& row : win32_test::kWindowPlaces) {
    if (form.Name() == row.form) return AtDpiOf(window, row.place);
  }
  ADD_FAILURE() << "no place for " << form.Name();
  return {};
}

LOGFONTW FontOf(HWND window) {
  LOGFONTW font{};
  auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  GetObjectW(handle, sizeof font, &font);
  return font;
}

// The two windows of the program, built as start-up builds them.
class ProgramWindowsTest : public ::testing::Test {
 protected:
  ProgramWindowsTest() : app_(backend_) {
    services_.make_http_client = [](net::EventPump&) { return std::make_unique<NoTransfers>(); };
    services_.settings_directory = [this] { return settings_.path() + "/"; };
    services_.prepare_settings_directory = [](const std::string&) { return true; };
    services_.module_file_name = [this] { return settings_.path() + "/vesmo.exe"; };
    services_.set_autostart_value = [](const std::string&, const std::string&) {};
    services_.open_address = [](const std::string&) {};
    services_.connection_state = [](std::uint32_t& flags) {
      flags = 0;
      return false;
    };
    app_.SetTitle("Vesmo 2.0");
    main_ = app_.CreateForm<TForm1>(services_);
    about_ = app_.CreateForm<TForm2>(services_.open_address);
    // The About window is put off until it is first shown; built now, still hidden, so
    // that its window can be held against its model too.
    app_.RealiseForShowing(*about_);
    main_->Show();
    backend_.ProcessMessages();
  }

  ~ProgramWindowsTest() override { app_.DestroyForms(); }

  HWND Window(const ui::Control& control) const { return backend_.WindowOf(control); }

  Win32Backend backend_;
  ui::Application app_;
  test_support::ScratchDir settings_;
  Services services_;
  TForm1* main_ = nullptr;
  TForm2* about_ = nullptr;
};

TEST_F(ProgramWindowsTest, WindowsHaveTheirModelsPlacesSizesAndCaptions) {
  for (const ui::Form* form : {static_cast<ui::Form*>(main_), static_cast<ui::Form*>(about_)}) {
    SCOPED_TRACE(form->Name());
    HWND window = Window(*form);
    ASSERT_NE(window, nullptr);
    const UINT dpi = ui::win32::DpiOf(window);
    // The test command runs these tests again at 150 % and 200 % and says so here.
    if (const char* expected = std::getenv("VESMO_TEST_DPI")) {
      EXPECT_EQ(dpi, static_cast<UINT>(std::atoi(expected)))
          << "the window is not at the screen's DPI";
    }
    EXPECT_EQ(TextOf(window), form->Caption());
    const Box place = TruePlace(*form, window);
    EXPECT_EQ(ClientSize(window), (Box{0, 0, place.width, place.height}));
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, place.left);
    EXPECT_EQ(frame.top, place.top);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, form->Visible());
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0) << "not resizable";
  }
  EXPECT_TRUE(IsWindowVisible(Window(*main_)));
  EXPECT_FALSE(IsWindowVisible(Window(*about_))) << "made hidden at start-up";
  EXPECT_EQ(GetWindow(Window(*about_), GW_OWNER), Window(*main_)) << "no taskbar button";
  EXPECT_EQ(GetWindowLongPtrW(Window(*about_), GWL_STYLE) & WS_MINIMIZEBOX, 0);
  EXPECT_NE(GetWindowLongPtrW(Window(*main_), GWL_STYLE) & WS_MINIMIZEBOX, 0);
}

// Every control's window against its model control: the place (but for labels, which fit
// their text, below), the parent, the caption where the system draws it, and the state.
TEST_F(ProgramWindowsTest, EveryControlIsItsModelControl) {
  for (const ui::Form* form : {static_cast<ui::Form*>(main_), static_cast<ui::Form*>(about_)}) {
    for (const auto& component : form->Components()) {
      const auto* control = dynamic_cast<const ui::Control*>(component.get());
      if (!control) continue;
      SCOPED_TRACE(control->Name());
      HWND window = Window(*control);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(GetParent(window), Window(*control->Parent()));
      const Box place = TruePlace(*control, window);
      if (!dynamic_cast<const ui::Label*>(control)) {
        EXPECT_EQ(PlaceInParent(window), place);
      }
      EXPECT_EQ(IsWindowVisible(window) != FALSE, control->Showing());
      EXPECT_EQ(IsWindowEnabled(window) != FALSE, control->Enabled());
      const auto* box = dynamic_cast<const ui::CheckBox*>(control);
      const auto* radio = dynamic_cast<const ui::RadioButton*>(control);
      if (box || radio || dynamic_cast<const ui::Button*>(control)) {
        EXPECT_EQ(TextOf(window), control->Caption());
      }
      if (box || radio) {
        const bool checked = box ? box->Checked() : radio->Checked();
        EXPECT_EQ(SendMessageW(window, BM_GETCHECK, 0, 0), checked ? BST_CHECKED : BST_UNCHECKED);
      }
    }
  }
}

// What a screen reader is told of each choosable control: the system's accessibility layer
// takes a button control's role from its style, so the intervals must be radio-button
// controls and the options check-box controls. (Wine's accessibility layer answers for
// no button control, so the role itself cannot be read here.)
TEST_F(ProgramWindowsTest, ScreenReadersTellRadioButtonsFromCheckBoxes) {
  int radios = 0;
  for (const auto& component : main_->Components()) {
    const auto* control = dynamic_cast<const ui::Control*>(component.get());
    const bool radio = dynamic_cast<const ui::RadioButton*>(control) != nullptr;
    if (!radio && !dynamic_cast<const ui::CheckBox*>(control)) continue;
    SCOPED_TRACE(control->Name());
    radios += radio;
    const LONG_PTR type = GetWindowLongPtrW(Window(*control), GWL_STYLE) & BS_TYPEMASK;
    EXPECT_EQ(type, radio ? BS_RADIOBUTTON : BS_CHECKBOX);
  }
  EXPECT_EQ(radios, 4);
}

TEST_F(ProgramWindowsTest, LabelsFitTheirTextFromTheirCorner) {
  for (ui::Label* label :
       {main_->Label1, main_->Label2, about_->Label1, about_->Label4, about_->Label7}) {
    SCOPED_TRACE(label->Name());
    const Box place = PlaceInParent(Window(*label));
    const Box designed = TruePlace(*label, Window(*label));
    EXPECT_EQ(place.left, designed.left);
    EXPECT_EQ(place.top, designed.top);
    // Sized to the text: near the designed size, which was measured on the designed faces.
    EXPECT_GT(place.width, designed.width / 2);
    EXPECT_LT(place.width, designed.width * 2);
    EXPECT_GE(place.height, designed.height * 3 / 4);
  }
  // A wrapped label keeps its width.
  EXPECT_EQ(PlaceInParent(Window(*about_->Label5)).width,
            TruePlace(*about_->Label5, Window(*about_->Label5)).width);
}

TEST_F(ProgramWindowsTest, FontsAreTheDesignedFacesAtTheirCharacterHeights) {
  HWND main = Window(*main_);
  const LOGFONTW button = FontOf(Window(*main_->Button1));
  EXPECT_EQ(platform::Utf8FromWide(button.lfFaceName), "MS Sans Serif");
  EXPECT_EQ(button.lfHeight, -AtDpiOf(main, win32_test::kWindowFontHeight));
  const LOGFONTW banner = FontOf(Window(*main_->Label1));
  EXPECT_EQ(platform::Utf8FromWide(banner.lfFaceName), "Georgia");
  EXPECT_EQ(banner.lfHeight, -AtDpiOf(main, win32_test::kBannerFontHeight));
  EXPECT_EQ(platform::Utf8FromWide(FontOf(Window(*about_->Label8)).lfFaceName), "MS Sans Serif");
}

TEST_F(ProgramWindowsTest, PanelsShowTheirColour) {
  HWND panel = Window(*main_->Panel1);
  UpdateWindow(Window(*main_));
  // Nothing lies there: 200, 300 as designed.
  const Box empty =
      AtDpiOf(panel, win32_test::AtDpi<Box>{{200, 300, 1, 1}, {300, 450, 1, 1}, {400, 600, 1, 1}});
  HDC dc = GetDC(panel);
  const COLORREF empty_place = GetPixel(dc, empty.left, empty.top);
  ReleaseDC(panel, dc);
  EXPECT_EQ(empty_place, RGB(0, 128, 128)) << std::hex << empty_place;
}

TEST_F(ProgramWindowsTest, AdvancedModeGrowsTheClientAreaDownwards) {
  HWND main = Window(*main_);
  RECT before;
  GetWindowRect(main, &before);
  main_->CheckBox1->UserClick();
  const Box advanced = AtDpiOf(main, win32_test::kAdvancedClientArea);
  EXPECT_EQ(ClientSize(main), advanced);
  EXPECT_EQ(PlaceInParent(Window(*main_->Panel1)), advanced) << "the panel fills the window";
  RECT after;
  GetWindowRect(main, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_GT(after.bottom, before.bottom);
}

TEST_F(ProgramWindowsTest, AWindowMovedByTheUserStaysWhereItIsWhenItsHeightChanges) {
  HWND main = Window(*main_);
  SetWindowPos(main, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  main_->CheckBox1->UserClick();
  RECT frame;
  GetWindowRect(main, &frame);
  EXPECT_EQ(frame.left, 100);
  EXPECT_EQ(frame.top, 50);
  EXPECT_EQ(ClientSize(main), AtDpiOf(main, win32_test::kAdvancedClientArea));
}

// Whether a control lies wholly inside its parent's client area at dpi.
bool InsideParent(const ui::Control& control, UINT dpi) {
  const ui::Control& parent = *control.Parent();
  const Box outer =
      &parent == &control.Owner() ? ModelClientSize(control.Owner(), dpi) : ModelPlace(parent, dpi);
  const Box inner = ModelPlace(control, dpi);
  return inner.left >= 0 && inner.top >= 0 && inner.left + inner.width <= outer.width &&
         inner.top + inner.height <= outer.height;
}

// The designed places at 125 %, 150 %, 175 % and 200 %: every control of both windows that
// lies inside its parent as designed (all but the Reconnect button, which is never shown),
// in advanced mode, still lies wholly inside it as this backend scales it.
TEST_F(ProgramWindowsTest, EveryControlStaysInsideItsParentAtEveryScale) {
  main_->CheckBox1->UserClick();  // every control of the main window inside it
  int inside = 0;
  for (const ui::Form* form : {static_cast<ui::Form*>(main_), static_cast<ui::Form*>(about_)}) {
    for (const auto& component : form->Components()) {
      const auto* control = dynamic_cast<const ui::Control*>(component.get());
      if (!control || !InsideParent(*control, ui::win32::kDesignDpi)) continue;
      ++inside;
      for (const UINT dpi : {120u, 144u, 168u, 192u}) {
        EXPECT_TRUE(InsideParent(*control, dpi)) << control->Name() << " at " << dpi;
      }
    }
  }
  EXPECT_GE(inside, 30) << "the windows' controls";
}

// Rounding as the system rounds: halves away from zero, on the whole product. The main
// window's sides (361 wide, 340 high, 450 in advanced mode) at each scale among them.
TEST(Scaling, DesignedLengthsRoundAsTheSystemDoes) {
  struct Row {
    int designed;
    UINT dpi;
    int shown;
  };
  const Row rows[] = {{11, 96, 11},    {11, 120, 14},   {11, 144, 17},   {11, 168, 19},
                      {11, 192, 22},   {1, 144, 2},     {3, 144, 5},     {80, 120, 100},
                      {80, 144, 120},  {17, 120, 21},   {-3, 144, -5},   {361, 120, 451},
                      {361, 144, 542}, {361, 168, 632}, {361, 192, 722}, {340, 144, 510},
                      {340, 168, 595}, {340, 192, 680}, {450, 120, 563}, {450, 144, 675},
                      {450, 168, 788}, {450, 192, 900}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.designed) + " at " + std::to_string(row.dpi));
    EXPECT_EQ(ui::win32::Scaled(row.designed, row.dpi), row.shown);
  }
}

// Each caption fits its control at the window's DPI: the banner and the labels lie inside
// their parents, and the text of each button, check box and radio button fits beside its
// mark.
TEST_F(ProgramWindowsTest, EveryCaptionIsWhollyVisible) {
  main_->CheckBox1->UserClick();
  for (const ui::Form* form : {static_cast<ui::Form*>(main_), static_cast<ui::Form*>(about_)}) {
    for (const auto& component : form->Components()) {
      const auto* control = dynamic_cast<const ui::Control*>(component.get());
      if (!control || control->Caption().empty()) continue;
      SCOPED_TRACE(control->Name());
      HWND window = Window(*control);
      const UINT dpi = ui::win32::DpiOf(window);
      const Box place = PlaceInParent(window);
      const Box parent = ClientSize(GetParent(window));
      if (dynamic_cast<const ui::Label*>(control)) {
        EXPECT_LE(place.left + place.width, parent.width);
        EXPECT_LE(place.top + place.height, parent.height);
        continue;
      }
      const bool marked = dynamic_cast<const ui::CheckBox*>(control) ||
                          dynamic_cast<const ui::RadioButton*>(control);
      if (!marked && !dynamic_cast<const ui::Button*>(control)) continue;
      HDC dc = GetDC(window);
      HGDIOBJ old =
          SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
      const std::wstring text = platform::WideFromUtf8(control->Caption()).value_or(L"");
      SIZE extent{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
      SelectObject(dc, old);
      ReleaseDC(window, dc);
      const int mark = marked ? ui::win32::MetricAt(SM_CXMENUCHECK, dpi) : 0;
      EXPECT_LE(extent.cx + mark, place.width) << "the text runs past the control";
      EXPECT_LE(extent.cy, place.height);
    }
  }
}

TEST_F(ProgramWindowsTest, AModalWindowHoldsTheOthersBack) {
  backend_.ModalChanged(about_);
  EXPECT_FALSE(IsWindowEnabled(Window(*main_)));
  EXPECT_TRUE(IsWindowEnabled(Window(*about_)));
  backend_.ModalChanged(nullptr);
  EXPECT_TRUE(IsWindowEnabled(Window(*main_)));
}

// Input posted to the windows reaches the model when the messages are served.
TEST_F(ProgramWindowsTest, PostedInputReachesTheModel) {
  // A click on a check box: the model checks it and the box shows it.
  PostMessageW(Window(*main_->CheckBox4), BM_CLICK, 0, 0);
  backend_.WaitAndProcess(2000, {});
  backend_.ProcessMessages();
  EXPECT_TRUE(main_->CheckBox4->Checked());
  EXPECT_EQ(SendMessageW(Window(*main_->CheckBox4), BM_GETCHECK, 0, 0), BST_CHECKED);

  // The arrows move within the radio group, as the model decides.
  main_->SetActiveControl(main_->RadioButton2);
  PostMessageW(Window(*main_->RadioButton2), WM_KEYDOWN, VK_DOWN, 1);
  backend_.WaitAndProcess(2000, {});
  backend_.ProcessMessages();
  EXPECT_TRUE(main_->RadioButton3->Checked());
  EXPECT_EQ(SendMessageW(Window(*main_->RadioButton3), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(Window(*main_->RadioButton2), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // The close button of the About window only hides it.
  about_->Show();
  backend_.ProcessMessages();
  PostMessageW(Window(*about_), WM_SYSCOMMAND, SC_CLOSE, 0);
  backend_.WaitAndProcess(2000, {});
  backend_.ProcessMessages();
  EXPECT_FALSE(about_->Visible());
  EXPECT_FALSE(IsWindowVisible(Window(*about_)));
}

TEST_F(ProgramWindowsTest, MinimizingLeavesOnlyTheTrayIcon) {
  HWND main = Window(*main_);
  PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  backend_.WaitAndProcess(2000, {});
  backend_.ProcessMessages();
  EXPECT_TRUE(main_->Minimized());
  EXPECT_FALSE(main_->InTaskbar());
  EXPECT_FALSE(IsWindowVisible(main)) << "the window and its taskbar button are gone";
  main_->TrayIcon1->Restore();
  backend_.ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_FALSE(IsIconic(main));
}

TEST_F(ProgramWindowsTest, TheSystemEndingTheSessionIsTheOneWayOut) {
  int requests = 0;
  backend_.SetEndRequestHandler([&requests] { ++requests; });
  HWND main = Window(*main_);
  EXPECT_EQ(SendMessageW(main, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(requests, 0);
  SendMessageW(main, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(requests, 1);
  SendMessageW(main, WM_ENDSESSION, FALSE, 0);  // the end was called off
  EXPECT_EQ(requests, 1);
}

// Another program closing a window (taskkill without /f posts WM_CLOSE to each) closes it
// as its close button does: About hides, the main window saves and asks to quit, which
// lets a run go on; neither ends the program at once.
TEST_F(ProgramWindowsTest, AWindowClosedByAnotherProgramClosesAsItsCloseButtonDoes) {
  int requests = 0;
  backend_.SetEndRequestHandler([&requests] { ++requests; });
  const std::string settings = settings_.path() + "/vesmo.ini";
  std::filesystem::remove(test_support::PathFromUtf8(settings));

  about_->Show();
  backend_.ProcessMessages();
  PostMessageW(Window(*about_), WM_CLOSE, 0, 0);
  backend_.WaitAndProcess(2000, {});
  backend_.ProcessMessages();
  EXPECT_FALSE(about_->Visible());
  EXPECT_FALSE(IsWindowVisible(Window(*about_)));
  EXPECT_TRUE(main_->Visible());
  EXPECT_FALSE(app_.Terminated());
  EXPECT_FALSE(std::filesystem::exists(test_support::PathFromUtf8(settings)));

  PostMessageW(Window(*main_), WM_CLOSE, 0, 0);
  backend_.WaitAndProcess(2000, {});
  backend_.ProcessMessages();
  EXPECT_TRUE(std::filesystem::exists(test_support::PathFromUtf8(settings)))
      << "the close handler saves";
  EXPECT_TRUE(app_.Terminated()) << "the main loop ends once control is back in it";
  EXPECT_TRUE(IsWindowVisible(Window(*main_))) << "the window stays until then";
  EXPECT_EQ(requests, 0) << "not the way out of a termination signal";
}

// What a message box showed, seen from another thread while the box was open.
struct SeenBox {
  bool appeared = false;
  std::string text;
  bool icon_shown = false;
  bool main_window_enabled = true;
};

BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
  if ((style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
      SendMessageW(child, STM_GETICON, 0, 0) != 0) {
    *reinterpret_cast<bool*>(found) = true;
  }
  return TRUE;
}

BOOL CALLBACK FindText(HWND child, LPARAM text) {
  wchar_t class_name[32] = {};
  GetClassNameW(child, class_name, 32);
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
  if (std::wstring(class_name) == L"Static" && (style & SS_TYPEMASK) != SS_ICON) {
    const std::string found = TextOf(child);
    if (found.size() > reinterpret_cast<std::string*>(text)->size()) {
      *reinterpret_cast<std::string*>(text) = found;
    }
  }
  return TRUE;
}

// Looks at the next box with the caption once it is open, then answers it with OK.
SeenBox AnswerBox(const wchar_t* caption, HWND main_window) {
  SeenBox seen;
  for (int tries = 0; tries < 400; ++tries) {
    HWND box = FindWindowW(L"#32770", caption);
    if (box && IsWindowVisible(box)) {
      seen.appeared = true;
      EnumChildWindows(box, FindText, reinterpret_cast<LPARAM>(&seen.text));
      EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&seen.icon_shown));
      seen.main_window_enabled = IsWindowEnabled(main_window);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return seen;
    }
    Sleep(25);
  }
  return seen;
}

TEST_F(ProgramWindowsTest, MessageBoxesShowTheirTextAndIconAndHoldTheWindowBack) {
  struct Case {
    ui::MessageIcon icon;
    const char* text;
    const wchar_t* caption;
    bool icon_shown;
  };
  const Case cases[] = {
      {ui::MessageIcon::Error, "Fehler beim Öffnen", L"Vesmo 2.0", true},
      {ui::MessageIcon::Information, "Vesmo 2.0 was added to autostart", L"Information", true},
      {ui::MessageIcon::None, "plain", L"Über", false},
  };
  HWND main = Window(*main_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SeenBox seen;
    std::thread answerer([&seen, &c, main] { seen = AnswerBox(c.caption, main); });
    const auto caption = platform::Utf8FromWide(c.caption);
    EXPECT_EQ(app_.MessageBox(c.text, caption, c.icon), ui::DialogResult::Ok);
    answerer.join();
    ASSERT_TRUE(seen.appeared) << "no box with the caption appeared";
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.icon_shown, c.icon_shown);
    EXPECT_FALSE(seen.main_window_enabled) << "the window took input behind the box";
    EXPECT_TRUE(IsWindowEnabled(main));
  }
}

// A picture's pixels as the executable's resources give them: 0xAARRGGBB, rows from the
// top, with the transparent ones 0.
std::vector<std::uint32_t> IconPixels(HICON icon, int size) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size * size), 0);
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(size), pixels.data(), &format, DIB_RGB_COLORS);
  std::vector<std::uint32_t> mask(pixels.size(), 0);
  GetDIBits(dc, info.hbmMask, 0, static_cast<UINT>(size), mask.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if ((mask[i] & 0xFFFFFF) != 0)
      pixels[i] = 0;  // the mask says: transparent
    else
      pixels[i] |= 0xFF000000;
  }
  return pixels;
}

// The icons are made from the XPM pictures at build time; what the program shows must be
// what the pictures say.
TEST(WindowsPictures, TheTrayPicturesAreTheXpmPictures) {
  const int size = 16;
  const auto running = IconPixels(ui::win32::PictureIcon("tray_running", size), size);
  const auto idle = IconPixels(ui::win32::PictureIcon("tray_idle", size), size);
  ASSERT_EQ(running.size(), 256u);
  ASSERT_EQ(idle.size(), 256u);
  const auto at = [size](const std::vector<std::uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<std::size_t>(y * size + x)];
  };
  // During a run: wholly opaque red, with the black bar across row 7.
  EXPECT_EQ(at(running, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(at(running, 15, 15), 0xFFFF0000u);
  EXPECT_EQ(at(running, 0, 7), 0xFF000000u);
  EXPECT_EQ(at(running, 15, 7), 0xFF000000u);
  // Idle: mostly transparent, the bar but no lettering in row 7.
  EXPECT_EQ(at(idle, 0, 0), 0u);
  EXPECT_EQ(at(idle, 0, 15), 0u);
  EXPECT_EQ(at(idle, 0, 7), 0xFF000000u);
  EXPECT_NE(ui::win32::PictureIcon("vesmo", 32), nullptr);
  EXPECT_EQ(ui::win32::PictureIcon("no such picture", 16), nullptr);
}

}  // namespace
