// The logon entry: where it goes, what it holds, and every way writing it can fail.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/autostart_linux.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::DropFileOverride;
using test_support::ReadBytes;
using test_support::RunChild;
using test_support::ScratchDir;
using test_support::WriteBytes;

const char kName[] = "Vesmo 2.0";
const char kEntryFile[] = "Vesmo 2.0.desktop";
const char kMessage[] = "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen";

// The Exec value of an entry read back as a launcher reads it: the escapes of a string
// value first, then the quoting of arguments, then "%%". Reports malformed values.
std::vector<std::string> ParseExec(std::string_view raw) {
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      value += raw[i];
      continue;
    }
    switch (raw[++i]) {
      case 's':
        value += ' ';
        break;
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'r':
        value += '\r';
        break;
      case '\\':
        value += '\\';
        break;
      default:
        ADD_FAILURE() << "unknown escape in " << raw;
        value += raw[i];
    }
  }
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == ' ') {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
      continue;
    }
    in_argument = true;
    if (c != '"') {
      if (c == '%' && i + 1 < value.size() && value[i + 1] == '%')
        ++i;
      else if (c == '%')
        ADD_FAILURE() << "field code in " << raw;
      current += c;
      continue;
    }
    for (++i; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size() &&
          std::string_view("\"`$\\").find(value[i + 1]) != std::string_view::npos) {
        ++i;
      } else if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') {
        ++i;
      }
      current += value[i];
    }
    if (i == value.size()) ADD_FAILURE() << "unclosed quote in " << raw;
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

std::string ExecLine(const std::string& entry) {
  const auto begin = entry.find("\nExec=");
  if (begin == std::string::npos) return {};
  const auto end = entry.find('\n', begin + 1);
  return entry.substr(begin + 6, end - begin - 6);
}

// The freedesktop validator's verdict: empty when it finds nothing to complain about.
std::string ValidatorComplaints(const std::string& path) {
  const auto result =
      RunChild({"sh", "-c", "desktop-file-validate \"$1\" 2>&1 || echo failed", "sh", path});
  return result.exit_code == 0 ? result.output : "could not run desktop-file-validate";
}

// A configuration tree standing in for the system's, with its autostart place, and a tree
// of programs beside it.
class AutostartPlace : public testing::Test {
 protected:
  AutostartPlace() { fs::create_directory(Place()); }
  std::string Place() const { return config_ / "autostart"; }
  // A program file that may be run, at the path `below` in the tree of programs; its full
  // path.
  std::string Program(const std::string& below) const {
    const std::string path = config_ / "programs" + below;
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, "#!/bin/sh\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Entry() const { return Place() + "/" + kEntryFile; }
  std::vector<std::string> PlaceEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Place())) names.push_back(e.path().filename());
    return names;
  }
  void Set(const std::string& program) { platform::SetAutostartValue(Place(), kName, program); }
  void ExpectRefused(const std::string& program) {
    try {
      Set(program);
      ADD_FAILURE() << "no error for " << testing::PrintToString(program);
    } catch (const platform::AutostartWriteError& error) {
      EXPECT_STREQ(error.what(), kMessage);
    }
  }

  ScratchDir config_;
};

TEST(AutostartDirectory, FirstAbsoluteConfigDirectoryOrTheSystemDefault) {
  struct Case {
    const char* xdg_config_dirs;
    const char* place;
  };
  const Case cases[] = {
      {nullptr, "/etc/xdg/autostart"},
      {"", "/etc/xdg/autostart"},
      {"/opt/conf:/etc/xdg", "/opt/conf/autostart"},
      {"/opt/conf/:/etc/xdg", "/opt/conf/autostart"},
      {"/my conf", "/my conf/autostart"},
      {":/opt/conf", "/opt/conf/autostart"},
      {"relative:conf:/opt/conf", "/opt/conf/autostart"},
      {"relative", "/etc/xdg/autostart"},
      {":", "/etc/xdg/autostart"},
      {"/", "/autostart"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::MachineAutostartDirectory(c.xdg_config_dirs), c.place)
        << (c.xdg_config_dirs ? c.xdg_config_dirs : "(unset)");
  }
}

TEST_F(AutostartPlace, WritesOneValidEntryAndReplacesItInPlace) {
  const std::string program = Program("/opt/vesmo/vesmo");
  Set(program);
  const std::string first = ReadBytes(Entry());
  EXPECT_EQ(first, "[Desktop Entry]\nType=Application\nName=Vesmo 2.0\nExec=" + program + "\n");
  EXPECT_EQ(ValidatorComplaints(Entry()), "");

  Set(program);
  EXPECT_EQ(ReadBytes(Entry()), first);
  // Moved: the entry follows the program.
  const std::string moved = Program("/usr/local/bin/vesmo");
  Set(moved);
  EXPECT_EQ(ExecLine(ReadBytes(Entry())), moved);
  EXPECT_EQ(PlaceEntries(), std::vector<std::string>{kEntryFile}) << "nothing left beside it";
}

// Every path comes back whole, as the one program to start, and the entry validates. A
// path holding any one of the characters the Exec key reserves is quoted, and only such a
// path; a percent sign is doubled so it does not start a field code.
TEST_F(AutostartPlace, AwkwardPathsAreQuotedAndReadBackExactly) {
  struct Case {
    std::string program;
    bool quoted;
  };
  const Case cases[] = {
      {"/opt/vesmo-2.0/vesmo_bin+x=1,y@z", false},
      {"/opt/50%/vesmo", false},
      {"/opt/\xC3\xBC\x62\x65r/vesmo", false},
      // One path for each reserved character.
      {"/opt/my apps/vesmo", true},
      {"/opt/tab\there/vesmo", true},
      {"/opt/line\nend/vesmo", true},
      {"/opt/a\"quote/vesmo", true},
      {"/opt/it's/vesmo", true},
      {"/opt/back\\slash/vesmo", true},
      {"/opt/more>than/vesmo", true},
      {"/opt/less<than/vesmo", true},
      {"/opt/~tilde/vesmo", true},
      {"/opt/pipe|line/vesmo", true},
      {"/opt/this&that/vesmo", true},
      {"/opt/semi;colon/vesmo", true},
      {"/opt/$HOME/vesmo", true},
      {"/opt/star*/vesmo", true},
      {"/opt/what?/vesmo", true},
      {"/opt/#1/vesmo", true},
      {"/opt/open(paren/vesmo", true},
      {"/opt/close)paren/vesmo", true},
      {"/opt/`id`/vesmo", true},
      // Several at once, and characters that need more than quotes inside them.
      {"/opt/my  apps /vesmo ", true},
      {"/opt/Vesmo (x86)/vesmo", true},
      {"/opt/back\\slash\\\\/vesmo", true},
      {"/opt/carriage\rreturn/vesmo", true},
      {"/opt/\xC3\xBC\x62\x65r 100%/\"$x\"/vesmo", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.program));
    const std::string program = Program(c.program);
    Set(program);
    const std::string exec = ExecLine(ReadBytes(Entry()));
    EXPECT_EQ(ParseExec(exec), std::vector<std::string>{program}) << exec;
    EXPECT_EQ(exec.starts_with('"'), c.quoted) << exec;
    EXPECT_EQ(ValidatorComplaints(Entry()), "");
  }
}

// The entry is for every user's session: 0644 on every write, whatever the umask and
// whatever mode an older entry had. It is always a new file: an older entry with another
// hard link is not written into, so the file behind that other name keeps its content and
// its mode.
TEST_F(AutostartPlace, TheEntryIsReadableByEveryoneWhateverTheUmask) {
  struct Case {
    const char* what;
    mode_t umask;
    mode_t old_mode;  // 0: no entry yet
    bool second_link;
  };
  const Case cases[] = {
      {"first write under umask 077", 077, 0, false},
      {"first write under umask 002", 002, 0, false},
      {"rewrite of a 0600 entry under umask 022", 022, 0600, false},
      {"rewrite of a 0600 entry under umask 077", 077, 0600, false},
      {"rewrite of a 0775 entry", 022, 0775, false},
      {"replacement of a 0600 entry with a second link", 077, 0600, true},
  };
  const std::string other_link = config_ / "other-link";
  const std::string program = Program("/opt/vesmo/vesmo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Place());
    fs::remove(other_link);
    fs::create_directory(Place());
    if (c.old_mode != 0) {
      WriteBytes(Entry(), "[Desktop Entry]\nType=Application\nName=Old\nExec=/old\n");
      chmod(Entry().c_str(), c.old_mode);
      if (c.second_link) ASSERT_EQ(link(Entry().c_str(), other_link.c_str()), 0);
    }
    const mode_t old_mask = umask(c.umask);
    Set(program);
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(Entry().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(ExecLine(ReadBytes(Entry())), program);
    if (c.second_link) {
      EXPECT_EQ(ReadBytes(other_link), "[Desktop Entry]\nType=Application\nName=Old\nExec=/old\n");
      ASSERT_EQ(stat(other_link.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << "the other name's file was made readable";
    }
  }
}

// A desktop launcher, not our own reading, starts the program at an awkward path.
TEST_F(AutostartPlace, ADesktopLauncherStartsTheProgramAtAnAwkwardPath) {
  const std::string dir = config_ / "my \"odd\" $apps `x` \\ 'y'";
  fs::create_directory(dir);
  const std::string program = dir + "/vesmo";
  const std::string started = config_ / "started";
  WriteBytes(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + started + "'\n");
  chmod(program.c_str(), 0755);
  Set(program);
  const auto launch = RunChild({"gio", "launch", Entry()});
  ASSERT_EQ(launch.exit_code, 0) << "gio (libglib2.0-bin) could not launch the entry";
  // The launcher starts the program and returns; give it time to run.
  for (int i = 0; i < 1000 && !fs::exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadBytes(started), program);
}

// Programs that are there, at paths no entry can hold.
TEST_F(AutostartPlace, PathsAnEntryCannotHoldAreRefusedAndNothingIsWritten) {
  ExpectRefused("");
  ExpectRefused(Program("/opt/bell\a/vesmo"));
  ExpectRefused(Program("/opt/del\x7F/vesmo"));
  ExpectRefused(Program("/opt/latin1-\xFC/vesmo"));
  ExpectRefused(Program("/opt/overlong-\xC0\xAF/vesmo"));
  EXPECT_TRUE(PlaceEntries().empty());
}

// An entry must start the program at logon: a path that names no program file that may
// be run is refused. The program may have gone since it started (the kernel then names it
// "<path> (deleted)"), or been replaced by something that is no program.
TEST_F(AutostartPlace, APathThatNamesNoProgramIsRefusedAndNothingIsWritten) {
  const std::string program = Program("/opt/vesmo/vesmo");
  const std::string dir = fs::path(program).parent_path();
  struct Case {
    const char* what;
    std::function<std::string()> make;  // makes what the path names; returns the path
  };
  const Case cases[] = {
      {"nothing there", [&] { return dir + "/gone"; }},
      {"the name of a program that was replaced", [&] { return program + " (deleted)"; }},
      // It names the program from here, but a launcher looks such a name up elsewhere.
      {"a relative path", [&] { return fs::relative(program).string(); }},
      {"a directory", [&] { return dir; }},
      {"a file that may not be run",
       [&] {
         WriteBytes(dir + "/plain", "#!/bin/sh\n");
         chmod((dir + "/plain").c_str(), 0644);
         return dir + "/plain";
       }},
      {"a FIFO",
       [&] {
         mkfifo((dir + "/fifo").c_str(), 0755);
         return dir + "/fifo";
       }},
      {"a link to nothing",
       [&] {
         fs::create_symlink(dir + "/nowhere", dir + "/dangling");
         return dir + "/dangling";
       }},
      {"a link to a directory",
       [&] {
         fs::create_directory_symlink(dir, dir + "/folder-link");
         return dir + "/folder-link";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(c.make());
  }
  EXPECT_TRUE(PlaceEntries().empty());

  // A link to a program will do: the launcher follows it.
  fs::create_symlink(program, dir + "/program-link");
  Set(dir + "/program-link");
  EXPECT_EQ(ExecLine(ReadBytes(Entry())), dir + "/program-link");
}

TEST_F(AutostartPlace, APlaceThatIsMissingOrNoDirectoryFailsAndIsNotCreated) {
  const std::string program = Program("/opt/vesmo/vesmo");
  fs::remove(Place());
  ExpectRefused(program);
  EXPECT_FALSE(fs::exists(Place())) << "the place is never created";

  WriteBytes(Place(), "not a directory");
  ExpectRefused(program);
  EXPECT_EQ(ReadBytes(Place()), "not a directory");

  // A FIFO must not hang the open.
  fs::remove(Place());
  ASSERT_EQ(mkfifo(Place().c_str(), 0666), 0);
  ExpectRefused(program);
  EXPECT_TRUE(fs::is_fifo(Place()));

  fs::remove(Place());
  fs::create_directory(config_ / "elsewhere");
  fs::create_directory_symlink("elsewhere", Place());
  Set(program);
  EXPECT_TRUE(fs::exists(config_ / ("elsewhere/" + std::string(kEntryFile))))
      << "a link to a directory will do";
}

TEST_F(AutostartPlace, AnEntryThatIsNoRegularFileIsLeftAlone) {
  const std::string program = Program("/opt/vesmo/vesmo");
  fs::create_directory(Entry());
  ExpectRefused(program);
  EXPECT_TRUE(fs::is_directory(Entry()));

  fs::remove(Entry());
  ASSERT_EQ(mkfifo(Entry().c_str(), 0666), 0);
  ExpectRefused(program);
  EXPECT_TRUE(fs::is_fifo(Entry()));
  EXPECT_EQ(PlaceEntries(), std::vector<std::string>{kEntryFile});
}

// Root writes anywhere. The child that writes loses that power (its permission bits then
// count as for any user), or sees the place through a read-only mount.
enum class Denial { DropOverride, ReadOnlyMount };

bool MountReadOnly(const std::string& dir) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

constexpr int kCannotDeny = 77;

// Runs the write in a forked child under the denial: 0 when it failed with the message.
int WriteDenied(Denial denial, const std::string& place, const std::string& program) {
  const pid_t child = fork();
  if (child == 0) {
    const bool denied = denial == Denial::DropOverride ? DropFileOverride() : MountReadOnly(place);
    if (!denied) _exit(kCannotDeny);
    try {
      platform::SetAutostartValue(place, kName, program);
      _exit(1);
    } catch (const platform::AutostartWriteError& error) {
      _exit(std::string(error.what()) == kMessage ? 0 : 2);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AutostartPlace, APlaceOrEntryThatCannotBeWrittenFailsAndKeepsWhatWasThere) {
  const std::string old_entry = "[Desktop Entry]\nType=Application\nName=Old\nExec=/old\n";
  struct Case {
    const char* what;
    Denial denial;
    mode_t place_mode;
    bool old_entry_there;
    mode_t entry_mode;
  };
  const std::string program = Program("/opt/vesmo/vesmo");
  const Case cases[] = {
      {"read-only place, no entry", Denial::DropOverride, 0555, false, 0},
      {"read-only place, old entry", Denial::DropOverride, 0555, true, 0644},
      {"read-only entry in a writable place", Denial::DropOverride, 0755, true, 0444},
      {"read-only mount, no entry", Denial::ReadOnlyMount, 0755, false, 0},
      {"read-only mount, old entry", Denial::ReadOnlyMount, 0755, true, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chmod(Place().c_str(), 0755);
    fs::remove_all(Place());
    fs::create_directory(Place());
    if (c.old_entry_there) {
      WriteBytes(Entry(), old_entry);
      chmod(Entry().c_str(), c.entry_mode);
    }
    chmod(Place().c_str(), c.place_mode);
    const int result = WriteDenied(c.denial, Place(), program);
    if (result == kCannotDeny) GTEST_SKIP() << "cannot drop root's override or make a mount here";
    EXPECT_EQ(result, 0) << "1: no error, 2: wrong message";
    chmod(Place().c_str(), 0755);
    if (c.old_entry_there) {
      EXPECT_EQ(ReadBytes(Entry()), old_entry);
      EXPECT_EQ(PlaceEntries(), std::vector<std::string>{kEntryFile});
    } else {
      EXPECT_TRUE(PlaceEntries().empty());
    }
  }
}

// Root writing the machine-wide entry where XDG_CONFIG_DIRS (kept by sudo -E) names a
// folder of another account's first, or where the place itself was left open to others:
// nothing is written, no file outside changes its content or its mode, and the error
// shows.
TEST_F(AutostartPlace, APlaceAnotherAccountCouldChangeIsRefusedAndNothingOutsideChanges) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another account";
  constexpr uid_t kOther = 4242;
  const std::string program = Program("/opt/vesmo/vesmo");
  const std::string root_only = config_ / "root-only";
  const std::string secret = root_only + "/secret";
  struct Case {
    const char* what;
    // Arranges the tree; returns the XDG_CONFIG_DIRS value to write under.
    std::function<std::string(const std::string& hostile)> arrange;
  };
  const auto hand_to_other = [](const std::string& path) {
    ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0) << path;
  };
  const Case cases[] = {
      {"another account's folder first, its entry a link to a root-only file",
       [&](const std::string& hostile) -> std::string {
         fs::create_directories(hostile + "/autostart");
         EXPECT_EQ(symlink(secret.c_str(), (hostile + "/autostart/" + kEntryFile).c_str()), 0);
         hand_to_other(hostile);
         hand_to_other(hostile + "/autostart");
         hand_to_other(hostile + "/autostart/" + kEntryFile);
         return hostile + ":" + config_.path();
       }},
      {"another account's folder first, its entry a link leading into a root-only folder",
       [&](const std::string& hostile) -> std::string {
         fs::create_directories(hostile + "/autostart");
         EXPECT_EQ(
             symlink((root_only + "/made").c_str(), (hostile + "/autostart/" + kEntryFile).c_str()),
             0);
         hand_to_other(hostile);
         hand_to_other(hostile + "/autostart");
         hand_to_other(hostile + "/autostart/" + kEntryFile);
         return hostile;
       }},
      {"root's place with a link planted at the entry's name",
       [&](const std::string&) -> std::string {
         EXPECT_EQ(symlink(secret.c_str(), Entry().c_str()), 0);
         return config_.path();
       }},
      {"root's place that an ACL entry lets another account write",
       [&](const std::string&) -> std::string {
         EXPECT_EQ(RunChild({"setfacl", "-m", "u:4242:rwx", Place()}).exit_code, 0);
         return config_.path();
       }},
      {"root's place on a way another account may change",
       [&](const std::string& hostile) -> std::string {
         fs::create_directories(hostile + "/autostart");
         chmod(hostile.c_str(), 0777);
         return hostile;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Place());
    fs::create_directory(Place());
    fs::remove_all(root_only);
    fs::create_directory(root_only);
    chmod(root_only.c_str(), 0700);
    WriteBytes(secret, "root's secret\n");
    chmod(secret.c_str(), 0600);
    const std::string hostile = config_ / "hostile";
    fs::remove_all(hostile);
    const std::string config_dirs = c.arrange(hostile);
    try {
      platform::SetAutostartValue(platform::MachineAutostartDirectory(config_dirs.c_str()), kName,
                                  program);
      ADD_FAILURE() << "no error";
    } catch (const platform::AutostartWriteError& error) {
      EXPECT_STREQ(error.what(), kMessage);
    }
    EXPECT_EQ(ReadBytes(secret), "root's secret\n");
    struct stat st {};
    ASSERT_EQ(stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the root-only file was made readable";
    EXPECT_EQ(std::distance(fs::directory_iterator(root_only), fs::directory_iterator()), 1)
        << "something was made in the root-only folder";
    EXPECT_FALSE(fs::exists(Place() + "/" + kEntryFile) && !fs::is_symlink(Entry()))
        << "an entry was written in the open place";
  }
}

}  // namespace
