// One HTTP GET (libcurl) for the engine's small text look-ups, such as the
// update check's current version: the whole body of an answer that says
// its length, or nothing.
#pragma once

#include <cstdint>
#include <string>

namespace engine::platform {

// The largest body taken, whatever the caller allows.
inline constexpr int32_t kHttpMaxBody = 64 * 1024;
// The agent name the request carries.
inline constexpr const char* kHttpAgent = "WinHTTPGet";

// Fetches the body at url into text; text is empty on any failure. Only
// http and https addresses are opened, and redirects only to those (at most
// 5). The answer must carry a Content-Length of at least 1 and at most
// maxSize (0: no limit of the caller's) and kHttpMaxBody; reading stops
// there. A status other than 2xx is a failure. Time-outs are in
// milliseconds: connectTimeout for the connection, and the request fails
// when neither sending nor receiving moves for the larger of sendTimeout
// and receiveTimeout; a time-out of 0 or less stands for 30 s. The whole
// request never takes more than 120 s. The system's proxy variables are
// followed, caches are asked for a fresh answer. Gives false (and an empty
// text) on failure, with the reason in error when given.
bool WinHTTPGet(const std::string& url, int32_t connectTimeout, int32_t receiveTimeout, int32_t sendTimeout,
                int32_t maxSize, std::string& text, std::string* error = nullptr);

}  // namespace engine::platform
