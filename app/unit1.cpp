#include "app/unit1.h"

#include <exception>
#include <string>
#include <vector>

#include "about/unit2.h"
#include "platform/connection_state.h"
#include "platform/profile/profile.h"

bool StopRequested = false;
std::int32_t TransferInterval = 0;
const char* const TrafficUrl = "http://www.msn.com";
TForm1* Form1 = nullptr;

namespace {

const char kSettingsSection[] = "Settings";

const char* OptionValue(const ui::CheckBox* box) { return box->Checked() ? "1" : "0"; }

}  // namespace

TForm1::TForm1(ui::Application& app, const Services& services)
    : ui::Form(app, "Form1"), services_(services) {
  Form1 = this;
  BuildControls();
  IdAntiFreeze1 = std::make_unique<TIdAntiFreeze>(app);
  HTTP1 = services_.make_http_client(*IdAntiFreeze1);
  BindEvents();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::BindEvents() {
  OnCreate = [this](ui::Object* s) { FormCreate(s); };
  OnClose = [this](ui::Object* s, ui::CloseAction& a) { FormClose(s, a); };
  OnDestroy = [this](ui::Object* s) { FormDestroy(s); };
  Button1->OnClick = [this](ui::Object* s) { Button1Click(s); };
  Button2->OnClick = [this](ui::Object* s) { Button2Click(s); };
  Button3->OnClick = [this](ui::Object* s) { Button3Click(s); };
  Button4->OnClick = [this](ui::Object* s) { Button4Click(s); };
  Button5->OnClick = [this](ui::Object* s) { Button5Click(s); };
  Button6->OnClick = [this](ui::Object* s) { Button6Click(s); };
  CheckBox1->OnClick = [this](ui::Object* s) { CheckBox1Click(s); };
  CheckBox3->OnClick = [this](ui::Object* s) { CheckBox3Click(s); };
  CheckBox4->OnClick = [this](ui::Object* s) { CheckBox4Click(s); };
  Start1->OnClick = [this](ui::Object* s) { Start1Click(s); };
  Stop1->OnClick = [this](ui::Object* s) { Stop1Click(s); };
  Exit1->OnClick = [this](ui::Object* s) { Exit1Click(s); };
  TrayIcon1->OnRestore = [this](ui::Object* s) { TrayIcon1Restore(s); };
  Timer1->OnTimer = [this](ui::Object* s) { Timer1Timer(s); };
  Timer2->OnTimer = [this](ui::Object* s) { Timer2Timer(s); };
}

// Chosen and prepared afresh at each use: every save needs its folder made, and start-up,
// which writes the file when it is missing, reads nothing from a folder that may not be
// used. Where there is none (the executable's own path cannot be learnt, an installed
// program's folder is not the user's alone), the path is the bare file name: the profile
// functions read no such file and write none, so the settings read as the defaults and
// every save fails, naming "vesmo.ini".
std::string TForm1::SettingsPath() const {
  std::string directory = services_.settings_directory();
  if (!services_.prepare_settings_directory(directory)) directory.clear();
  return directory + "vesmo.ini";
}

// One run: fetch the page at once, then again after every interval, until stopped.
void TForm1::Button1Click(ui::Object* /*Sender*/) {
  TrayIcon1->SetIconIndex(1);
  Button1->SetEnabled(false);
  Button2->SetEnabled(true);
  StopRequested = false;
  RadioButton1->SetEnabled(false);
  RadioButton2->SetEnabled(false);
  RadioButton3->SetEnabled(false);
  RadioButton4->SetEnabled(false);
  if (RadioButton1->Checked()) TransferInterval = 300000;
  if (RadioButton2->Checked()) TransferInterval = 180000;
  if (RadioButton3->Checked()) TransferInterval = 60000;
  if (RadioButton4->Checked()) TransferInterval = 30000;
  // The two dots, like "secounds" in Stop's text, are the status line as users know it: kept.
  Label3->SetCaption("Simulating active connection..");
  Label3->SetVisible(true);

  do {
    // A server that sends nothing for a whole interval would keep the line silent.
    HTTP1->SetStallTimeout(TransferInterval);
    try {
      HTTP1->Get(TrafficUrl);
    } catch (const std::exception&) {
      // Whether a transfer succeeds does not matter: the next one comes on time.
    }
    WaitForNextTransfer();
  } while (!StopRequested);

  Label3->SetCaption("Connection terminated");
  StopRequested = false;
  RadioButton1->SetEnabled(true);
  RadioButton2->SetEnabled(true);
  RadioButton3->SetEnabled(true);
  RadioButton4->SetEnabled(true);
  Button1->SetEnabled(true);
  Button2->SetEnabled(false);
  TrayIcon1->SetIconIndex(0);
}

// Waits one interval from now, serving the windows meanwhile; a Stop ends it early. The
// elapsed time is a wrapping 32-bit difference of tick counts, so a wrap during the wait
// changes nothing. Between events the program sleeps.
void TForm1::WaitForNextTransfer() {
  const std::uint32_t start = App().TickCount();
  for (;;) {
    const auto elapsed = static_cast<std::int32_t>(App().TickCount() - start);
    if (elapsed >= TransferInterval) return;
    if (StopRequested) return;
    App().WaitAndProcess(static_cast<std::uint32_t>(TransferInterval - elapsed));
  }
}

void TForm1::Button2Click(ui::Object* /*Sender*/) {
  // "secounds" is kept as users have always read it.
  Label3->SetCaption("Please wait. This could take a few secounds.");
  StopRequested = true;
  HTTP1->Disconnect();
}

void TForm1::Button3Click(ui::Object* Sender) {
  do {
    HTTP1->Disconnect();
    Label3->SetCaption("Breaking Connection...");
  } while (HTTP1->Connected());
  Label3->SetCaption("Reconnecting...");
  Button1Click(Sender);
}

void TForm1::Start1Click(ui::Object* Sender) {
  if (Button1->Enabled()) Button1Click(Sender);
}

void TForm1::Stop1Click(ui::Object* Sender) {
  if (Button2->Enabled()) Button2Click(Sender);
}

// Exit ends the process here and now, also from inside a run; the windows are destroyed
// on the way out, which saves the settings.
void TForm1::Button4Click(ui::Object* /*Sender*/) { App().EndProcess(0); }

void TForm1::Exit1Click(ui::Object* /*Sender*/) { App().EndProcess(0); }

void TForm1::Button5Click(ui::Object* /*Sender*/) { Form2->ShowModal(); }

void TForm1::TrayIcon1Restore(ui::Object* /*Sender*/) { Show(); }

void TForm1::CheckBox1Click(ui::Object* /*Sender*/) {
  SetClientHeight(CheckBox1->Checked() ? 450 : 340);
}

// Makes sure the settings file exists, then loads the three options into their boxes.
// Checking a box runs its handler, which does the rest (height, saving, the watcher).
void TForm1::FormCreate(ui::Object* /*Sender*/) {
  StopRequested = false;
  const std::string path = SettingsPath();
  // A directory of that name is no settings file.
  if (!platform::ProfileFileExists(path)) {
    platform::WriteProfileString(path, kSettingsSection, "AdvMode", "0");
    platform::WriteProfileString(path, kSettingsSection, "Min", "0");
    platform::WriteProfileString(path, kSettingsSection, "ConCheck", "0");
  }
  if (!platform::ProfileFileExists(path)) return;

  // Read all three first, in one reading of the file: checking a box below may write it.
  const std::vector<std::string> values =
      platform::ReadProfileStrings(path, kSettingsSection, {"AdvMode", "Min", "ConCheck"}, "0");
  if (values[0] == "1") CheckBox1->SetChecked(true);
  if (values[1] == "1") CheckBox4->SetChecked(true);
  if (values[2] == "1") CheckBox3->SetChecked(true);
  CheckBox1Click(this);
}

void TForm1::SaveOptUpdate(ui::Object* /*Sender*/) {
  const std::string path = SettingsPath();
  platform::WriteProfileString(path, kSettingsSection, "AdvMode", OptionValue(CheckBox1));
  platform::WriteProfileString(path, kSettingsSection, "Min", OptionValue(CheckBox4));
  platform::WriteProfileString(path, kSettingsSection, "ConCheck", OptionValue(CheckBox3));
}

void TForm1::FormClose(ui::Object* /*Sender*/, ui::CloseAction& /*Action*/) { SaveOptUpdate(this); }

void TForm1::FormDestroy(ui::Object* /*Sender*/) { SaveOptUpdate(this); }

void TForm1::CheckBox4Click(ui::Object* /*Sender*/) { SaveOptUpdate(this); }

void TForm1::CheckBox3Click(ui::Object* /*Sender*/) {
  Timer2->SetEnabled(CheckBox3->Checked());
  SaveOptUpdate(this);
}

// The connection watcher: stops a run when a local network is reported, starts one when
// a modem is. A run started here lives inside this tick; later ticks come nested in it
// and may stop it, but Start is disabled then, so they never start another.
void TForm1::Timer2Timer(ui::Object* Sender) {
  std::uint32_t flags = 0;
  if (!services_.connection_state(flags)) return;
  if ((flags & platform::kConnectionLan) && !Button1->Enabled()) Button2Click(Sender);
  // The two tests are independent. Start is read afresh: a run asked to stop just now is
  // still going on until it notices, so no run starts on the same tick.
  if ((flags & platform::kConnectionModem) && Button1->Enabled()) Button1Click(Sender);
}

// Hides the window right after start-up when "Start minimized" is set; runs only once.
void TForm1::Timer1Timer(ui::Object* /*Sender*/) {
  if (CheckBox4->Checked()) Hide();
  Timer1->SetEnabled(false);
}

// Registers the program to start when a user logs on. The settings are saved first; if
// that fails, the autostart place is not touched. The box appears only after the entry
// has been written, and reads the same whether it was new or replaced.
void TForm1::Button6Click(ui::Object* /*Sender*/) {
  SaveOptUpdate(this);
  services_.set_autostart_value("Vesmo 2.0", services_.module_file_name());
  App().MessageBox("Key successfully added. Vesmo will now automatically start", "No errors",
                   ui::MessageIcon::None);
}
