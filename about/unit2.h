#pragma once

#include <functional>
#include <string>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"

// The About window: names the program and hands the author's addresses to the desktop.
// Closing it only hides it, so it opens again where it was left.
class TForm2 : public ui::Form {
 public:
  using OpenAddress = std::function<void(const std::string& address)>;

  TForm2(ui::Application& app, OpenAddress open_address);
  ~TForm2() override;

  ui::Label* Label1;
  ui::Label* Label2;
  ui::Label* Label3;
  ui::Label* Label4;
  ui::Label* Label5;
  ui::Label* Label6;
  ui::Label* Label7;
  ui::Button* Button1;  // E-mail
  ui::Button* Button2;  // Website
  ui::Button* Button3;  // Close Window
  ui::Panel* Panel1;
  ui::Label* Label8;

  void Button1Click(ui::Object* Sender);
  void Button2Click(ui::Object* Sender);
  void Button3Click(ui::Object* Sender);

  static constexpr const char* kMailAddress = "mailto:author@example.org";
  static constexpr const char* kWebAddress = "http://www.example.org/";

 private:
  OpenAddress open_address_;
};

extern TForm2* Form2;
