// The machine-wide autostart place of a freedesktop desktop: "autostart" under the first
// system configuration directory. Each entry is a desktop entry file named after it.
#include "platform/autostart_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/base/file_reach_linux.h"
#include "platform/profile/file_rewrite_linux.h"
#include "platform/profile/text_encoding.h"

namespace platform {
namespace {

constexpr char kDefaultConfigDirectory[] = "/etc/xdg";

// Tab, line feed and carriage return have escapes in a value; other control characters
// cannot be written at all. Desktop entries are UTF-8 text; a launcher turns away a file
// that is not.
bool FitsInAValue(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) return false;
  }
  return IsValidUtf8(text);
}

// A string value as the file holds it: backslash and the control characters escaped, and
// a leading blank kept from being trimmed away.
std::string EscapeValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (value[i]) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += value[i];
    }
  }
  return out;
}

// Characters that make a launcher split or interpret a program path unless it is quoted:
// the ones the Exec key reserves, and a carriage return.
bool NeedsQuotes(char c) {
  return std::string_view(" \t\n\r\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// The Exec value that starts program, and nothing else. A path with blanks or other
// reserved characters is quoted: unquoted, "/opt/my apps/vesmo" would start "/opt/my"
// with arguments, and whoever can plant a program there would be started at every logon.
std::optional<std::string> ExecValue(const std::string& program) {
  if (program.empty() || !FitsInAValue(program)) return std::nullopt;
  bool quoted = false;
  for (const char c : program) quoted = quoted || NeedsQuotes(c);
  std::string argument;
  if (quoted) argument += '"';
  for (const char c : program) {
    if (c == '%') {
      argument += "%%";  // a lone percent sign would start a field code
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    argument += c;
  }
  if (quoted) argument += '"';
  return EscapeValue(argument);
}

// Whether path is a full path naming a program file that may be run: the name of a program
// that has since been removed or replaced by something else would start nothing at logon.
bool NamesAProgram(const std::string& path) {
  struct stat st {};
  return path.starts_with('/') && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The entry's file name is its name: it must be one plain file name.
bool UsableAsName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         FitsInAValue(name);
}

}  // namespace

std::string MachineAutostartDirectory(const char* xdg_config_dirs) {
  std::string_view list = xdg_config_dirs ? xdg_config_dirs : "";
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    std::string_view entry = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (!entry.starts_with('/')) continue;
    while (entry.size() > 1 && entry.ends_with('/')) entry.remove_suffix(1);
    return std::string(entry) + (entry == "/" ? "" : "/") + "autostart";
  }
  return std::string(kDefaultConfigDirectory) + "/autostart";
}

void SetAutostartValue(const std::string& directory, const std::string& name,
                       const std::string& program) {
  const std::optional<std::string> exec = ExecValue(program);
  if (!exec || !UsableAsName(name) || !NamesAProgram(program)) throw AutostartWriteError(name);

  // The place must already be there and be the user's alone (for the machine-wide place:
  // root's, on a way of root's folders that nobody else may change), or whoever else may
  // write in it could have the entry written wherever they like. An entry there that is a
  // link, or no regular file, is not followed. The entry is written as a new file that
  // takes the old one's place, so no existing file is ever written into or made readable.
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=" + EscapeValue(name) + "\nExec=" + *exec + "\n";
  const ReachRule place_of_users{geteuid(), /*folder_users_alone=*/true,
                                 /*follow_users_link=*/false};
  // The entry is for every user's session, so every user must be able to read it.
  if (!WriteNewWholeFile(directory + "/" + name + ".desktop", entry, Readers::kEveryone,
                         place_of_users)) {
    throw AutostartWriteError(name);
  }
}

void SetLogonAutostartValue(const std::string& name, const std::string& program) {
  SetAutostartValue(MachineAutostartDirectory(std::getenv("XDG_CONFIG_DIRS")), name, program);
}

}  // namespace platform
