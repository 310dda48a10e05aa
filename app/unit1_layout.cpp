// The main window as designed: every control with its place, size, caption and initial
// state, in creation order (a later control lies above an earlier one).
#include "app/unit1.h"

namespace {

const ui::Font kWindowFont{"MS Sans Serif", 11};
const ui::Font kBannerFont{"Georgia", 80};

// The default order of -1 also takes the control out of the Tab sequence; 0 or more puts it in.
// Containers that need an order but no stop, such as Panel1, therefore switch the stop off again
// after this call.
template <class T>
T* Place(T* control, int left, int top, int width, int height, const std::string& caption = {},
         int tab_order = -1) {
  control->SetBounds(left, top, width, height);
  control->SetCaption(caption);
  control->SetTabOrder(tab_order);
  control->SetTabStop(tab_order >= 0);
  return control;
}

}  // namespace

// Has to run before BindEvents, which dereferences the pointers set here. As no handler is bound
// yet, the initial states set below run none of the form's code.
void TForm1::BuildControls() {
  SetCaption("Vesmo 2.0");
  border_style = ui::BorderStyle::Single;
  SetBounds(340, 163, 361, 464);
  SetColor(ui::colors::Navy);
  SetFont(kWindowFont);
  icon = "vesmo";

  Panel1 = Place(Make<ui::Panel>(this, "Panel1"), 0, 0, 361, 464, "", 0);
  Panel1->SetAlign(ui::Control::Align::Client);
  Panel1->SetColor(ui::colors::Teal);
  Panel1->SetTabStop(false);

  Label1 = Place(Make<ui::Label>(Panel1, "Label1"), 64, 2, 234, 91, "Vesmo 2");
  Label1->SetFont(kBannerFont);
  Label2 = Place(Make<ui::Label>(Panel1, "Label2"), 320, 320, 30, 13, "v 2.00");
  // The caption is never seen: Button1Click sets the status text before it makes the label
  // visible.
  Label3 = Place(Make<ui::Label>(Panel1, "Label3"), 72, 216, 32, 13, "Label3");
  Label3->SetVisible(false);
  // The advanced options start here. CheckBox1Click sets the client height to 340, which cuts off
  // everything from 344 down, or to 450, which takes in the lowest control, CheckBox3, ending at
  // 424 + 17 = 441.
  Bevel1 = Place(Make<ui::Bevel>(Panel1, "Bevel1"), 0, 344, 361, 9);

  // Created before the radio buttons so that they lie above it. They are placed relative to
  // Panel1, not to this frame, so moving the frame means moving them too.
  RadioGroup1 = Place(Make<ui::GroupBox>(Panel1, "RadioGroup1"), 8, 112, 345, 89, "Traffic", 0);
  RadioGroup1->SetTabStop(false);
  RadioButton1 = Place(Make<ui::RadioButton>(Panel1, "RadioButton1"), 24, 128, 313, 17,
                       "Very low traffic         ( data transfer every 5 minutes)", 1);
  RadioButton2 = Place(Make<ui::RadioButton>(Panel1, "RadioButton2"), 24, 144, 321, 17,
                       "Low traffic                ( data transfer every 3 minutes)", 2);
  RadioButton3 = Place(Make<ui::RadioButton>(Panel1, "RadioButton3"), 24, 160, 321, 17,
                       "Medium traffic          ( data transfer every minute)", 3);
  RadioButton4 = Place(Make<ui::RadioButton>(Panel1, "RadioButton4"), 24, 176, 321, 17,
                       "High traffic               ( data transfer every 30 secs)", 4);
  // Only the checked radio button of the group is reached with the Tab key.
  RadioButton1->SetTabStop(false);
  RadioButton3->SetTabStop(false);
  RadioButton4->SetTabStop(false);
  // One button must be checked from the outset: with none, the first Start would leave
  // TransferInterval at 0 and the wait between transfers would end at once. This one gives 180000
  // ms.
  RadioButton2->SetChecked(true);

  Panel2 = Place(Make<ui::Panel>(Panel1, "Panel2"), 88, 240, 185, 49, "", 5);
  Panel2->SetColor(ui::colors::Teal);
  Panel2->SetTabStop(false);
  // Tab orders count afresh within each parent: Panel2 is number 5 in Panel1, and its own buttons
  // start again at 0.
  Button1 = Place(Make<ui::Button>(Panel2, "Button1"), 11, 12, 75, 25, "Start", 0);
  Button2 = Place(Make<ui::Button>(Panel2, "Button2"), 99, 12, 75, 25, "Stop", 1);
  // The enabled states of Start and Stop also tell whether a run is going on; the menu handlers
  // and the connection watcher read them.
  Button2->SetEnabled(false);
  Button3 = Place(Make<ui::Button>(Panel2, "Button3"), 64, 44, 65, 17, "Reconnect", 2);
  Button3->SetVisible(false);

  Button4 = Place(Make<ui::Button>(Panel1, "Button4"), 16, 312, 49, 17, "Exit", 6);
  Button5 = Place(Make<ui::Button>(Panel1, "Button5"), 72, 312, 49, 17, "About", 7);
  CheckBox1 =
      Place(Make<ui::CheckBox>(Panel1, "CheckBox1"), 136, 312, 145, 17, "Enable advanced mode", 8);
  CheckBox3 = Place(Make<ui::CheckBox>(Panel1, "CheckBox3"), 16, 424, 297, 17,
                    "Check for connection and start Vesmo when connected", 9);
  CheckBox4 =
      Place(Make<ui::CheckBox>(Panel1, "CheckBox4"), 32, 392, 97, 17, "Start minimized", 10);
  Button6 = Place(Make<ui::Button>(Panel1, "Button6"), 32, 368, 89, 17, "Add to Autostart", 11);

  ImageList1 = Make<ui::ImageList>("ImageList1");
  // The order matters: Button1Click selects index 1 when a run starts and index 0 when it ends.
  ImageList1->images = {"tray_idle", "tray_running"};

  PopupMenu1 = Make<ui::PopupMenu>("PopupMenu1");
  Start1 = Make<ui::MenuItem>("Start1");
  Start1->caption = "Start";
  Stop1 = Make<ui::MenuItem>("Stop1");
  Stop1->caption = "Stop";
  N1 = Make<ui::MenuItem>("N1");
  N1->caption = "-";
  Exit1 = Make<ui::MenuItem>("Exit1");
  Exit1->caption = "Exit";
  PopupMenu1->items = {Start1, Stop1, N1, Exit1};

  TrayIcon1 = Make<ui::TrayIcon>("TrayIcon1");
  TrayIcon1->popup_menu = PopupMenu1;
  TrayIcon1->icons = ImageList1;

  Timer1 = Make<ui::Timer>("Timer1");
  Timer1->SetInterval(50);
  Timer2 = Make<ui::Timer>("Timer2");
  // Stays off until CheckBox3Click enables it, which also happens at start-up when the saved
  // option is set.
  Timer2->SetEnabled(false);
  Timer2->SetInterval(4000);
}
