// "Add to Autostart": the settings saved first, then the logon entry in the machine-wide
// place, then the confirmation; or the error box, with nothing written anywhere.
#include "platform/autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/autostart_places.h"
#include "tests/app/program_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::DropFileOverride;
using ui::sim::EndReason;

const char kEntryFile[] = "Vesmo 2.0.desktop";
const char kErrorText[] = "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen.";

std::string Settings(const char* adv_mode, const char* min, const char* con_check) {
  return std::string("[Settings]\r\nAdvMode=") + adv_mode + "\r\nMin=" + min +
         "\r\nConCheck=" + con_check + "\r\n";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A program file that may be run, at path, with the folders it needs.
void MakeProgram(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  chmod(path.c_str(), 0755);
}

// The program with a private system configuration directory ahead of the real one, so
// the machine-wide autostart place is one of ours, and a private configuration folder of
// the user's, which must stay as it is: missing, or as a test made it.
class AutostartTest : public ProgramTest {
 protected:
  AutostartTest() {
    std::string pattern = (fs::temp_directory_path() / "vesmo-config-test-XXXXXX").string();
    config_ = mkdtemp(pattern.data());
    fs::create_directory(Place());
    for (const char* name : {"XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "HOME"}) {
      if (const char* old = getenv(name)) old_environment_.emplace_back(name, old);
    }
    setenv("XDG_CONFIG_DIRS", (config_ + ":/etc/xdg").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (config_ + "/user").c_str(), 1);

    program_ = module_directory_ + "vesmo";
    MakeProgram(program_);
    services_.module_file_name = [this] { return program_; };
    services_.set_autostart_value = [this](const std::string& name, const std::string& data) {
      settings_at_entry_.push_back(settings_.ReadIni());
      platform::SetLogonAutostartValue(name, data);
    };
  }
  ~AutostartTest() override {
    for (const char* name : {"XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "HOME"}) unsetenv(name);
    for (const auto& [name, value] : old_environment_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ignored;
    for (const std::string& place : {Place(), UserPlace()}) {
      fs::permissions(place, fs::perms::owner_all, ignored);
    }
    fs::remove_all(config_, ignored);
  }

  std::string Place() const { return config_ + "/autostart"; }
  std::string Entry() const { return Place() + "/" + kEntryFile; }
  std::string UserFolder() const { return config_ + "/user"; }
  std::string UserPlace() const { return UserFolder() + "/autostart"; }
  // The names a place holds; none when it is missing.
  static std::vector<std::string> EntriesIn(const std::string& place) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(place, ignored)) {
      names.push_back(e.path().filename());
    }
    return names;
  }
  std::vector<std::string> PlaceEntries() const { return EntriesIn(Place()); }
  std::vector<std::string> UserPlaceEntries() const { return EntriesIn(UserPlace()); }
  static std::string EntryFor(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Vesmo 2.0\nExec=" + exec + "\n";
  }

  // Advanced mode shows the button; changing it saves nothing by itself.
  void ClickAddToAutostart(std::uint64_t at_ms, std::uint64_t answer_after_ms = 0) {
    At(at_ms, [this, answer_after_ms] {
      if (!Main().CheckBox1->Checked()) Main().CheckBox1->UserClick();
      sim_.AnswerNextBox(ui::DialogResult::Ok, answer_after_ms);
      Main().Button6->UserClick();
    });
  }

  void ExpectConfirmation(const ui::sim::BoxShown& box) {
    EXPECT_EQ(box.request.text, "Key successfully added. Vesmo will now automatically start");
    EXPECT_EQ(box.request.caption, "No errors");
    EXPECT_EQ(box.request.icon, ui::MessageIcon::None);
  }
  void ExpectErrorBox(const ui::sim::BoxShown& box) {
    EXPECT_EQ(box.request.text, kErrorText);
    EXPECT_EQ(box.request.caption, "Vesmo 2.0");
    EXPECT_EQ(box.request.icon, ui::MessageIcon::Error);
  }

  std::string config_;
  std::vector<std::pair<std::string, std::string>> old_environment_;
  std::string program_;
  std::vector<std::string> settings_at_entry_;  // the settings file as each entry was written
};

TEST_F(AutostartTest, FirstAndRepeatedWriteGiveOneEntryAndAConfirmationEachTime) {
  ClickAddToAutostart(100, 50);
  bool checked_while_open = false;
  At(120, [&] {
    ASSERT_EQ(sim_.Boxes().size(), 1u);
    EXPECT_EQ(ReadFile(Entry()), EntryFor(program_)) << "written before the box appears";
    checked_while_open = true;
  });
  ClickAddToAutostart(300);
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_TRUE(checked_while_open);

  ASSERT_EQ(sim_.Boxes().size(), 2u);
  for (const auto& box : sim_.Boxes()) ExpectConfirmation(box);
  EXPECT_EQ(sim_.Boxes()[0].at_ms, 100u);
  EXPECT_EQ(sim_.Boxes()[1].at_ms, 300u);
  EXPECT_EQ(PlaceEntries(), std::vector<std::string>{kEntryFile});
  EXPECT_EQ(ReadFile(Entry()), EntryFor(program_));
  // Advanced mode reached the file only through the save ahead of each entry.
  EXPECT_EQ(settings_at_entry_, std::vector<std::string>(2, Settings("1", "0", "0")));
}

// A path with blanks, a quote and a dollar sign stays one program path: quoted, and
// escaped as a desktop entry's Exec key needs it.
TEST_F(AutostartTest, AnAwkwardProgramPathIsQuotedAndTheEntryValidates) {
  program_ = module_directory_ + "my \"odd\" $apps/vesmo";
  MakeProgram(program_);
  ClickAddToAutostart(100);
  RunProgram(1000, EndReason::TimeUp);
  ASSERT_EQ(sim_.Boxes().size(), 1u);
  ExpectConfirmation(sim_.Boxes()[0]);
  EXPECT_EQ(ReadFile(Entry()),
            EntryFor("\"" + module_directory_ + "my \\\\\"odd\\\\\" \\\\$apps/vesmo\""));
  const std::string command = "desktop-file-validate '" + Entry() + "' 2>&1";
  FILE* validator = popen(command.c_str(), "r");
  ASSERT_NE(validator, nullptr);
  char complaint[512] = "";
  const bool said_something = fgets(complaint, sizeof complaint, validator) != nullptr;
  EXPECT_EQ(pclose(validator), 0) << complaint;
  EXPECT_FALSE(said_something) << complaint;
}

// The user's configuration folder is missing too: it is not made, nor is anything in it.
TEST_F(AutostartTest, AMissingPlaceShowsTheErrorMakesNothingAndTheSettingsAreSaved) {
  fs::remove(Place());
  ClickAddToAutostart(100);
  RunProgram(1000, EndReason::TimeUp);
  ASSERT_EQ(sim_.Boxes().size(), 1u) << "no confirmation after the error";
  ExpectErrorBox(sim_.Boxes()[0]);
  EXPECT_FALSE(fs::exists(Place()));
  EXPECT_FALSE(fs::exists(UserFolder())) << "nothing is made in the user's folder";
  EXPECT_EQ(settings_.ReadIni(), Settings("1", "0", "0"));
}

// The program file is gone (removed while the program runs): no entry can start it.
TEST_F(AutostartTest, AProgramThatIsGoneShowsTheErrorAndWritesNoEntry) {
  fs::create_directories(UserPlace());
  fs::remove(program_);
  ClickAddToAutostart(100);
  RunProgram(1000, EndReason::TimeUp);
  ASSERT_EQ(sim_.Boxes().size(), 1u);
  ExpectErrorBox(sim_.Boxes()[0]);
  EXPECT_TRUE(PlaceEntries().empty());
  EXPECT_TRUE(UserPlaceEntries().empty());
  EXPECT_EQ(settings_.ReadIni(), Settings("1", "0", "0"));
}

TEST_F(AutostartTest, ASettingsFailureShowsItsOwnErrorAndLeavesThePlaceUntouched) {
  At(50, [this] {
    // From now on the settings' directory is a plain file: every save fails.
    std::ofstream(settings_.Path() + "plain-file") << "x";
    module_directory_ = settings_.Path() + "plain-file/";
  });
  ClickAddToAutostart(100);
  RunProgram(1000, EndReason::TimeUp);
  ASSERT_EQ(sim_.Boxes().size(), 1u);
  EXPECT_EQ(sim_.Boxes()[0].request.text,
            "nach " + module_directory_ + "vesmo.ini kann nicht geschrieben werden.");
  EXPECT_EQ(sim_.Boxes()[0].request.icon, ui::MessageIcon::Error);
  EXPECT_TRUE(settings_at_entry_.empty()) << "the entry was not even tried";
  EXPECT_TRUE(PlaceEntries().empty());
}

// The user's autostart place is there and open to us: it stays empty all the same.
TEST_F(AutostartTest, APlaceThatCannotBeWrittenShowsTheErrorAndKeepsTheOldEntry) {
  fs::create_directories(UserPlace());
  const std::string old_entry = EntryFor("/old/place/vesmo");
  std::ofstream(Entry()) << old_entry;
  chmod(Place().c_str(), 0555);
  EXPECT_EXIT(
      {
        if (!DropFileOverride()) _exit(3);
        ClickAddToAutostart(100);
        const bool ran = RunProgram(1000, EndReason::TimeUp).reason == EndReason::TimeUp;
        const bool ok = ran && sim_.Boxes().size() == 1 &&
                        sim_.Boxes()[0].request.text == kErrorText &&
                        sim_.Boxes()[0].request.icon == ui::MessageIcon::Error &&
                        settings_.ReadIni() == Settings("1", "0", "0");
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Entry()), old_entry);
  EXPECT_EQ(PlaceEntries(), std::vector<std::string>{kEntryFile});
  EXPECT_TRUE(UserPlaceEntries().empty()) << "nothing in the user's place";
}

// The table over the two places, each writable, refusing or missing: the machine-wide
// place alone decides. The click runs in a child that has given up root's override of
// permission bits; its exit code says which box showed.
class AutostartPlacesTest : public AutostartTest,
                            public testing::WithParamInterface<autostart_places::Case> {
 protected:
  enum Outcome { kConfirmation = 10, kErrorBox, kOtherBoxes };

  static void Prepare(const std::string& place, autostart_places::State state) {
    fs::remove_all(place);
    if (state == autostart_places::State::kMissing) return;
    fs::create_directories(place);
    if (state == autostart_places::State::kRefused) chmod(place.c_str(), 0555);
  }

  Outcome ClickAndSeeTheBox() {
    ClickAddToAutostart(100);
    RunProgram(1000, EndReason::TimeUp);
    if (HasFailure() || sim_.Boxes().size() != 1) return kOtherBoxes;
    const auto& box = sim_.Boxes()[0].request;
    if (box.text == "Key successfully added. Vesmo will now automatically start" &&
        box.caption == "No errors" && box.icon == ui::MessageIcon::None) {
      return kConfirmation;
    }
    if (box.text == kErrorText && box.caption == "Vesmo 2.0" &&
        box.icon == ui::MessageIcon::Error) {
      return kErrorBox;
    }
    return kOtherBoxes;
  }
};

TEST_P(AutostartPlacesTest, WritesInTheMachineWidePlaceOnlyAndShowsTheBox) {
  using autostart_places::State;
  const autostart_places::Case& c = GetParam();
  std::string why_not;
  if (!test_support::FileOverrideCanBeDropped(&why_not)) GTEST_SKIP() << why_not;
  Prepare(Place(), c.machine);
  if (c.user == State::kMissing) fs::remove_all(UserFolder());
  Prepare(UserPlace(), c.user);

  EXPECT_EXIT(
      {
        if (!DropFileOverride()) _exit(3);
        _exit(ClickAndSeeTheBox());
      },
      ::testing::ExitedWithCode(c.written ? kConfirmation : kErrorBox), "");

  if (c.written) {
    EXPECT_EQ(ReadFile(Entry()), EntryFor(program_));
  } else {
    EXPECT_FALSE(fs::exists(Entry()));
  }
  if (c.machine == State::kMissing) {
    EXPECT_FALSE(fs::exists(Place())) << "never made";
  }
  EXPECT_TRUE(UserPlaceEntries().empty()) << "nothing in the user's place";
  if (c.user == State::kMissing) {
    EXPECT_FALSE(fs::exists(UserFolder())) << "never made";
  }
  EXPECT_EQ(settings_.ReadIni(), Settings("1", "0", "0")) << "saved first, whatever follows";
}

INSTANTIATE_TEST_SUITE_P(Autostart, AutostartPlacesTest,
                         testing::ValuesIn(autostart_places::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
