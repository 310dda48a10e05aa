// The settings file: created with defaults, loaded at start-up, saved on every change.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

#include "platform/profile/profile.h"
#include "platform/settings_place_linux.h"
#include "tests/app/program_fixture.h"
#include "tests/support/test_support.h"

namespace {

using ui::sim::EndReason;

const char kDefaults[] = "[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n";

std::string Settings(const char* adv_mode, const char* min, const char* con_check) {
  return std::string("[Settings]\r\nAdvMode=") + adv_mode + "\r\nMin=" + min +
         "\r\nConCheck=" + con_check + "\r\n";
}

class SettingsTest : public ProgramTest {
 protected:
  // The settings folder of an installed program, in the configuration folder config.
  void UseUserSettingsFolder(const std::string& config) {
    services_.settings_directory = [config] { return platform::UserSettingsDirectory(config); };
    services_.prepare_settings_directory = [](const std::string& directory) {
      return platform::PrepareUserSettingsDirectory(directory, geteuid());
    };
  }
  std::string CannotWriteMessage() const {
    return "nach " + module_directory_ + "vesmo.ini kann nicht geschrieben werden.";
  }
  // What one way of saving does when the save fails, and the state it leaves behind once
  // the error box has been answered.
  struct FailingSave {
    const char* caller;
    std::function<void(TForm1&)> act;
    std::function<void(TForm1&)> expect_after_box;
  };

  // Start-up and every way of saving try to save and each show the error; the program
  // goes on until Exit ends it, with the error once more from the destroy handler.
  void ExpectEverySaveFails() {
    int autostart_writes = 0;
    services_.module_file_name = [] { return std::string("/opt/vesmo/vesmo"); };
    services_.set_autostart_value = [&](const std::string&, const std::string&) {
      ++autostart_writes;
    };
    const FailingSave saves[] = {
        {"Start minimized checked", [](TForm1& f) { f.CheckBox4->UserClick(); },
         [](TForm1& f) { EXPECT_TRUE(f.CheckBox4->Checked()) << "the box keeps its new state"; }},
        {"watcher switched on", [](TForm1& f) { f.CheckBox3->UserClick(); },
         [](TForm1& f) {
           EXPECT_TRUE(f.CheckBox3->Checked());
           EXPECT_TRUE(f.Timer2->Enabled()) << "the watcher is switched before the save";
         }},
        {"watcher switched off", [](TForm1& f) { f.CheckBox3->UserClick(); },
         [](TForm1& f) {
           EXPECT_FALSE(f.CheckBox3->Checked());
           EXPECT_FALSE(f.Timer2->Enabled()) << "the watcher is switched before the save";
         }},
        {"Add to Autostart", [](TForm1& f) { f.Button6->UserClick(); },
         [&](TForm1&) { EXPECT_EQ(autostart_writes, 0) << "the autostart place is not touched"; }},
        {"close request", [](TForm1& f) { f.UserClose(); },
         [this](TForm1& f) {
           EXPECT_FALSE(app_.Terminated()) << "the close is abandoned";
           EXPECT_TRUE(f.Visible());
         }},
    };
    sim_.AnswerNextBox();  // start-up
    At(100, [&] {
      EXPECT_FALSE(Main().CheckBox1->Checked());
      EXPECT_EQ(Main().ClientHeight(), 464);
      for (const FailingSave& save : saves) {
        SCOPED_TRACE(save.caller);
        const std::size_t boxes_before = sim_.Boxes().size();
        sim_.AnswerNextBox();
        save.act(Main());
        EXPECT_EQ(sim_.Boxes().size(), boxes_before + 1) << "one error box, nothing after it";
        save.expect_after_box(Main());
      }
      sim_.AnswerNextBox();
      Main().Button4->UserClick();
    });
    const auto result = RunProgram(1000, EndReason::Exited);
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(sim_.Boxes().size(), std::size(saves) + 2);
    for (const auto& box : sim_.Boxes()) {
      EXPECT_EQ(box.request.text, CannotWriteMessage());
      EXPECT_EQ(box.request.caption, "Vesmo 2.0");
      EXPECT_EQ(box.request.icon, ui::MessageIcon::Error);
    }
    EXPECT_FALSE(settings_.IniExists());
  }

  // Every later save fails: the settings' directory is a plain file.
  void MakeSettingsUnwritable() {
    std::ofstream(settings_.Path() + "plain-file") << "x";
    module_directory_ = settings_.Path() + "plain-file/";
  }
};

TEST_F(SettingsTest, FirstStartCreatesTheDefaultsAndWritesNothingMore) {
  At(1000, [this] {
    EXPECT_EQ(Main().ClientHeight(), 340);
    EXPECT_EQ(settings_.TakeWrites(), 3) << "three keys, nothing more at start-up";
  });
  RunProgram(2000, EndReason::TimeUp);
  EXPECT_EQ(settings_.ReadIni(), kDefaults);
  EXPECT_FALSE(Main().CheckBox1->Checked());
  EXPECT_FALSE(Main().CheckBox3->Checked());
  EXPECT_FALSE(Main().CheckBox4->Checked());
}

TEST_F(SettingsTest, StoredAdvancedModeShowsTheTallWindowWithoutWriting) {
  settings_.WriteIni(Settings("1", "0", "0"));
  At(0, [this] { EXPECT_EQ(Main().ClientHeight(), 450) << "before the window is first shown"; });
  At(1000, [this] { EXPECT_EQ(settings_.TakeWrites(), 0); });
  RunProgram(2000, EndReason::TimeUp);
  EXPECT_TRUE(Main().CheckBox1->Checked());
}

TEST_F(SettingsTest, StoredMinimizedAndWatcherSaveTwiceAndSwitchOn) {
  settings_.WriteIni(Settings("0", "1", "1"));
  At(10, [this] {
    EXPECT_EQ(settings_.TakeWrites(), 6) << "one save per box switched on";
    EXPECT_TRUE(Main().Timer2->Enabled());
    EXPECT_TRUE(Main().Visible());
  });
  At(60, [this] { EXPECT_FALSE(Main().Visible()) << "hidden at the first timer tick"; });
  RunProgram(100, EndReason::TimeUp);
  EXPECT_EQ(settings_.ReadIni(), Settings("0", "1", "1"));
  EXPECT_EQ(Main().ClientHeight(), 340);
}

struct ValueCase {
  const char* stored;
  bool on;
};

// Test names show the case, not its bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << "\"" << c.stored << "\""; }

class StoredValueTest : public SettingsTest, public ::testing::WithParamInterface<ValueCase> {};

// Only a "1" switches an option on; anything else is written back as "0".
TEST_P(StoredValueTest, OnlyAOneCountsAndTheNextSaveNormalises) {
  const ValueCase c = GetParam();
  settings_.WriteIni(std::string("[settings]\r\nadvmode=") + c.stored + "\r\n");
  At(100, [this] { Main().CheckBox4->UserClick(); });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_EQ(Main().CheckBox1->Checked(), c.on);
  EXPECT_EQ(Main().ClientHeight(), c.on ? 450 : 340);
  const std::string ini = settings_.ReadIni();
  auto stored = [&](const char* key) {
    return platform::ReadProfileString(settings_.IniPath(), "Settings", key, "missing");
  };
  EXPECT_EQ(stored("AdvMode"), c.on ? "1" : "0") << ini;
  EXPECT_EQ(stored("Min"), "1") << "a missing key is added: " << ini;
  EXPECT_EQ(stored("ConCheck"), "0") << ini;
}

INSTANTIATE_TEST_SUITE_P(Values, StoredValueTest,
                         ::testing::Values(ValueCase{"1", true}, ValueCase{" 1 ", true},
                                           ValueCase{"01", false}, ValueCase{"yes", false},
                                           ValueCase{"2", false}, ValueCase{"", false}));

TEST_F(SettingsTest, AFileWithoutTheSectionLeavesEverythingOffAndKeepsOtherLines) {
  settings_.WriteIni("; mine\r\n[Other]\r\nAdvMode=1\r\n");
  At(100, [this] { Main().CheckBox3->UserClick(); });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_EQ(Main().ClientHeight(), 340);
  EXPECT_EQ(settings_.ReadIni(), "; mine\r\n[Other]\r\nAdvMode=1\r\n" + Settings("0", "0", "1"));
}

TEST_F(SettingsTest, EveryWayOfSavingWritesAllThreeCurrentValues) {
  At(100, [this] {
    settings_.TakeWrites();
    Main().CheckBox1->UserClick();
    EXPECT_EQ(settings_.TakeWrites(), 0) << "advanced mode alone is not saved";
    Main().CheckBox4->UserClick();
    EXPECT_EQ(settings_.TakeWrites(), 3);
    EXPECT_EQ(settings_.ReadIni(), Settings("1", "1", "0"));
    std::filesystem::remove(settings_.IniPath());
    Main().CheckBox3->UserClick();
    EXPECT_EQ(settings_.ReadIni(), Settings("1", "1", "1")) << "a deleted file comes back";
    EXPECT_TRUE(Main().Timer2->Enabled());
    Main().CheckBox3->UserClick();
    EXPECT_FALSE(Main().Timer2->Enabled());
    EXPECT_EQ(settings_.ReadIni(), Settings("1", "1", "0"));
  });
  RunProgram(1000, EndReason::TimeUp);
}

TEST_F(SettingsTest, ADirectoryNamedLikeTheFileCountsAsNoFile) {
  std::filesystem::create_directory(settings_.IniPath());
  sim_.AnswerNextBox();
  RunProgram(1000, EndReason::TimeUp);
  ASSERT_EQ(sim_.Boxes().size(), 1u);
  EXPECT_EQ(sim_.Boxes()[0].request.text, CannotWriteMessage());
  EXPECT_EQ(Main().ClientHeight(), 464);
  EXPECT_TRUE(std::filesystem::is_directory(settings_.IniPath()));
}

TEST_F(SettingsTest, UnwritableSettingsShowTheErrorOnEverySaveAndExitStillEnds) {
  MakeSettingsUnwritable();
  ExpectEverySaveFails();
}

// The executable's own path cannot be learnt: the settings path is the bare file name,
// which must not mean the working directory. Nothing is read, nothing is written
// anywhere, and every save fails naming the file alone.
TEST_F(SettingsTest, AnUnknownExecutablePathReadsNothingAndFailsEverySave) {
  test_support::ScratchDir working;
  const std::string stored = Settings("1", "1", "1");
  test_support::WriteBytes(working / "vesmo.ini", stored);
  const std::filesystem::path old_working = std::filesystem::current_path();
  std::filesystem::current_path(working.path());
  module_directory_ = "";
  ExpectEverySaveFails();
  std::filesystem::current_path(old_working);
  EXPECT_EQ(CannotWriteMessage(), "nach vesmo.ini kann nicht geschrieben werden.");
  EXPECT_EQ(test_support::ReadBytes(working / "vesmo.ini"), stored);
  EXPECT_EQ(working.Entries(), std::vector<std::string>{"vesmo.ini"});
}

using test_support::DropFileOverride;

TEST_F(SettingsTest, AReadOnlyDirectoryWithoutAFileFailsEverySave) {
  chmod(settings_.Path().c_str(), 0555);
  EXPECT_EXIT(
      {
        if (!DropFileOverride()) _exit(3);
        ExpectEverySaveFails();
        _exit(HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// An installed program: the settings live in the user's own folder, made at the first
// start, with no box; nothing is written beside the program.
TEST_F(SettingsTest, AnInstalledProgramKeepsTheSettingsInTheUsersOwnFolder) {
  test_support::ScratchDir home;
  const std::string config = home / ".config/";
  UseUserSettingsFolder(config);
  At(100, [this] { Main().CheckBox4->UserClick(); });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_TRUE(sim_.Boxes().empty());
  EXPECT_EQ(test_support::ReadBytes(config + "vesmo/vesmo.ini"), Settings("0", "1", "0"));
  EXPECT_FALSE(settings_.IniExists());
}

// The folder removed while the program runs: the next save makes it again, with no box.
TEST_F(SettingsTest, AnInstalledProgramMakesItsFolderAgainForTheNextSave) {
  test_support::ScratchDir home;
  const std::string config = home / ".config/";
  UseUserSettingsFolder(config);
  At(100, [&] {
    std::filesystem::remove_all(config + "vesmo");
    Main().CheckBox4->UserClick();
  });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_TRUE(sim_.Boxes().empty());
  EXPECT_EQ(test_support::ReadBytes(config + "vesmo/vesmo.ini"), Settings("0", "1", "0"));
}

// Another user's folder that everyone may write, with the settings file linked to a file of
// ours: nothing is written through the link, and every save says so.
TEST_F(SettingsTest, AnInstalledProgramWritesNothingInAFolderOthersMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another owner";
  test_support::ScratchDir home;
  const std::string config = home / ".config/";
  ASSERT_EQ(mkdir(config.c_str(), 0777), 0);
  ASSERT_EQ(chmod(config.c_str(), 0777), 0);
  ASSERT_EQ(mkdir((config + "vesmo").c_str(), 0777), 0);
  ASSERT_EQ(chmod((config + "vesmo").c_str(), 0777), 0);
  for (const std::string& folder : {config, config + "vesmo"}) {
    ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
  }
  const std::string notes = home / "notes.txt";
  test_support::WriteBytes(notes, "my notes\n");
  ASSERT_EQ(symlink(notes.c_str(), (config + "vesmo/vesmo.ini").c_str()), 0);
  UseUserSettingsFolder(config);
  module_directory_ = "";  // the message the boxes show
  ExpectEverySaveFails();
  EXPECT_EQ(test_support::ReadBytes(notes), "my notes\n");
}

// A save that fails at its second or third key: the keys before it are written, the one
// that fails and those after it are not, and one error box says so. The file may not
// grow (a file size limit of its present size), and the failing key is the one missing
// from it.
TEST_F(SettingsTest, ASaveStopsAtTheKeyThatFails) {
  struct Case {
    const char* failing_key;
    const char* stored;
    std::function<void(TForm1&)> save;  // after advanced mode, which saves nothing
    const char* on_disk;
  };
  const Case cases[] = {
      {"Min", "[Settings]\r\nAdvMode=0\r\nConCheck=0\r\n",
       [](TForm1& f) { f.CheckBox3->UserClick(); }, "[Settings]\r\nAdvMode=1\r\nConCheck=0\r\n"},
      {"ConCheck", "[Settings]\r\nAdvMode=0\r\nMin=0\r\n",
       [](TForm1& f) { f.CheckBox4->UserClick(); }, "[Settings]\r\nAdvMode=1\r\nMin=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_key);
    settings_.WriteIni(c.stored);
    EXPECT_EXIT(
        {
          rlimit limit{};
          limit.rlim_cur = limit.rlim_max = std::strlen(c.stored);
          signal(SIGXFSZ, SIG_IGN);
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
          At(100, [&] {
            Main().CheckBox1->UserClick();
            sim_.AnswerNextBox();
            c.save(Main());
          });
          RunProgram(1000, EndReason::TimeUp);
          const bool ok = !HasFailure() && sim_.Boxes().size() == 1 &&
                          sim_.Boxes()[0].request.text == CannotWriteMessage();
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(settings_.ReadIni(), c.on_disk);
  }
}

// The save that checking "Start minimized" makes at start-up fails: the load ends there.
TEST_F(SettingsTest, AFailingSaveDuringTheLoadStopsTheLoadThere) {
  settings_.WriteIni(Settings("1", "1", "1"));
  chmod(settings_.IniPath().c_str(), 0444);
  EXPECT_EXIT(
      {
        if (!DropFileOverride()) _exit(3);
        sim_.AnswerNextBox();
        RunProgram(100, EndReason::TimeUp);
        const bool ok = !HasFailure() && sim_.Boxes().size() == 1 &&
                        sim_.Boxes()[0].request.text == CannotWriteMessage() &&
                        Main().CheckBox4->Checked() && !Main().CheckBox3->Checked() &&
                        !Main().Timer2->Enabled() && Main().ClientHeight() == 450 &&
                        settings_.ReadIni() == Settings("1", "1", "1");
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
