#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/anti_freeze.h"
#include "app/services.h"
#include "net/http_client.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"

// Set by Stop, read by the run's wait and loop; cleared as the window is created, by Start
// and when a run ends.
extern bool StopRequested;
// Milliseconds between the end of one transfer and the start of the next; set by Start.
extern std::int32_t TransferInterval;
// The page every transfer fetches.
extern const char* const TrafficUrl;

// The main window: the traffic run, the options, and the way out.
class TForm1 : public ui::Form {
 public:
  TForm1(ui::Application& app, const Services& services);
  ~TForm1() override;

  ui::Panel* Panel1;          // fills the window; every control lies on it
  ui::Label* Label1;          // the banner
  ui::GroupBox* RadioGroup1;  // the frame around the intervals, which are not its children
  ui::RadioButton* RadioButton1;
  ui::RadioButton* RadioButton2;
  ui::RadioButton* RadioButton3;
  ui::RadioButton* RadioButton4;
  ui::Panel* Panel2;    // holds Start, Stop and Reconnect
  ui::Button* Button1;  // Start
  ui::Button* Button2;  // Stop
  ui::Button* Button3;  // Reconnect, never shown
  ui::Button* Button4;  // Exit
  ui::Button* Button5;  // About
  ui::Label* Label2;    // the version
  std::unique_ptr<net::HttpClient> HTTP1;
  ui::Label* Label3;                             // the status line
  std::unique_ptr<TIdAntiFreeze> IdAntiFreeze1;  // serves the windows while HTTP1 waits
  ui::TrayIcon* TrayIcon1;
  ui::PopupMenu* PopupMenu1;
  ui::MenuItem* Start1;
  ui::MenuItem* Stop1;
  ui::MenuItem* N1;
  ui::MenuItem* Exit1;
  ui::CheckBox* CheckBox1;  // advanced mode
  ui::Bevel* Bevel1;        // divides the advanced options from the rest
  ui::CheckBox* CheckBox3;  // connection watcher
  ui::CheckBox* CheckBox4;  // start minimized
  ui::Button* Button6;      // add to autostart
  ui::Timer* Timer1;        // hides the window just after start-up when it is to start minimized
  ui::Timer* Timer2;        // the connection watcher's check, every 4 s while CheckBox3 is ticked
  ui::ImageList* ImageList1;

  void Button1Click(ui::Object* Sender);
  void FormCreate(ui::Object* Sender);
  void Button2Click(ui::Object* Sender);
  void Button4Click(ui::Object* Sender);
  void Button3Click(ui::Object* Sender);
  void Start1Click(ui::Object* Sender);
  void Stop1Click(ui::Object* Sender);
  void Exit1Click(ui::Object* Sender);
  void Button5Click(ui::Object* Sender);
  void TrayIcon1Restore(ui::Object* Sender);
  void CheckBox1Click(ui::Object* Sender);
  void SaveOptUpdate(ui::Object* Sender);
  void FormClose(ui::Object* Sender, ui::CloseAction& Action);
  void CheckBox4Click(ui::Object* Sender);
  void CheckBox3Click(ui::Object* Sender);
  void FormDestroy(ui::Object* Sender);
  void Timer1Timer(ui::Object* Sender);
  void Timer2Timer(ui::Object* Sender);
  void Button6Click(ui::Object* Sender);

  // The settings file: vesmo.ini in the folder Services::settings_directory names, once
  // Services::prepare_settings_directory has made it ready (see app/services.h for where
  // that is), or the bare file name where there is no folder to use.
  std::string SettingsPath() const;

 private:
  void BuildControls();
  void BindEvents();
  void WaitForNextTransfer();

  Services services_;
};

extern TForm1* Form1;
