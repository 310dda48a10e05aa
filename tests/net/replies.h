#pragma once

#include <string>

namespace net_test {

// A complete reply whose body is delimited by Content-Length.
inline std::string Reply(const std::string& status_line, const std::string& headers = "",
                         const std::string& body = "hello") {
  return status_line + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
         "\r\n" + body;
}

inline std::string Ok(const std::string& headers = "") { return Reply("HTTP/1.1 200 OK", headers); }

}  // namespace net_test
