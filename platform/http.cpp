/*
 * Performs one blocking HTTP GET by driving a libcurl multi handle on the calling thread.
 * WinHTTPGet keeps a Transfer on its stack and hands it to both callbacks, which note activity and
 * gather the body, while its loop compares that activity with the idle limit. A body without a
 * fitting length is refused at its first bytes. After clean-up the outcome is checked step by
 * step, and text is filled once all checks pass.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace engine::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kDefaultTimeoutMs = 30000;
constexpr auto kWholeRequestLimit = std::chrono::seconds(120);

// curl_global_init is to run once before other libcurl calls; call_once also makes a second thread
// wait until the first has finished it.
void StartCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* curl = nullptr;
  int32_t maxSize = 0;
  std::string body;
  bool refused = false;  // the answer's length did not fit
  std::string refusal;
  // Set again once the connection stands, so time spent connecting does not count as silence.
  Clock::time_point lastActivity = Clock::now();
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = Clock::now();
  (void)data;
  // libcurl aborts the transfer unless the full byte count is returned.
  return size * count;
}

// Body bytes: only for an answer whose Content-Length is known and fits; a
// chunked answer (no length) or a longer one stops the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->lastActivity = Clock::now();
  const size_t bytes = size * count;
  curl_off_t length = -1;
  curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 1) {
    t->refused = true;
    t->refusal = "the answer gives no Content-Length";
    // libcurl reports this as a plain write error; refused and refusal keep the real reason for
    // the caller.
    return CURL_WRITEFUNC_ERROR;
  }
  // With maxSize 1000 a length of 1500 is refused; with maxSize 0 the limit is kHttpMaxBody alone.
  if (length > kHttpMaxBody || (t->maxSize > 0 && length > t->maxSize)) {
    t->refused = true;
    t->refusal = "the answer is longer (" + std::to_string(length) + " bytes) than allowed";
    return CURL_WRITEFUNC_ERROR;
  }
  // Never past the length the answer gave.
  const size_t room = size_t(length) - std::min(size_t(length), t->body.size());
  // With a length of 10 and 8 bytes held, a block of 5 adds 2.
  t->body.append(data, std::min(bytes, room));
  // The whole block counts as taken even when it was cut, since a smaller number would end the
  // transfer as a write error.
  return bytes;
}

// Applied before the larger time-out is chosen: a send time-out of 5000 with a receive time-out of
// 0 gives an idle limit of 30000 ms.
int32_t OrDefault(int32_t ms) { return ms > 0 ? ms : kDefaultTimeoutMs; }

}  // namespace

bool WinHTTPGet(const std::string& url, int32_t connectTimeout, int32_t receiveTimeout, int32_t sendTimeout,
                int32_t maxSize, std::string& text, std::string* error) {
  text.clear();
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  StartCurl();
  Transfer t;
  t.maxSize = maxSize;
  t.curl = curl_easy_init();
  if (!t.curl) return fail("no HTTP session");
  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(t.curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(t.curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(t.curl, CURLOPT_USERAGENT, kHttpAgent);
  curl_easy_setopt(t.curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(t.curl, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its time-outs, which would disturb other threads.
  curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT_MS, long(OrDefault(connectTimeout)));
  curl_easy_setopt(t.curl, CURLOPT_TIMEOUT_MS,
                   long(std::chrono::duration_cast<std::chrono::milliseconds>(kWholeRequestLimit).count()));
  curl_easy_setopt(t.curl, CURLOPT_MAXFILESIZE_LARGE,
                   curl_off_t(maxSize > 0 ? std::min(maxSize, kHttpMaxBody) : kHttpMaxBody));
  curl_easy_setopt(t.curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(t.curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
  curl_multi_add_handle(multi, t.curl);

  // The transfer runs here, so that a silent peer is noticed within a few
  // milliseconds of its time-out.
  const auto idleLimit = std::chrono::milliseconds(std::max(OrDefault(sendTimeout), OrDefault(receiveTimeout)));
  bool connected = false, timedOut = false;
  int running = 1;
  CURLcode result = CURLE_OK;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) break;
    // Until a connect time is known, libcurl's own connect time-out is in charge; the idle limit
    // starts after that.
    if (!connected) {
      curl_off_t connectTime = 0;
      curl_easy_getinfo(t.curl, CURLINFO_CONNECT_TIME_T, &connectTime);
      if (connectTime > 0) {
        connected = true;
        t.lastActivity = Clock::now();
      }
    }
    if (connected && Clock::now() - t.lastActivity > idleLimit) {
      timedOut = true;
      break;
    }
    // Waits for socket activity but at most 10 ms, so the idle check above runs again soon.
    curl_multi_poll(multi, nullptr, 0, 10, nullptr);
  }
  int left = 0;
  // After a time-out there may be no finished message, and result stays CURLE_OK; timedOut is
  // therefore tested first below.
  while (CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == t.curl) result = message->data.result;
  long status = 0;
  curl_off_t length = -1;
  // Status and length belong to the easy handle and must be read before it is cleaned up.
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_multi_remove_handle(multi, t.curl);
  curl_easy_cleanup(t.curl);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);

  if (timedOut) return fail("no answer in time");
  if (t.refused) return fail(t.refusal);
  if (result != CURLE_OK) return fail(curl_easy_strerror(result));
  if (status < 200 || status > 299) return fail("status " + std::to_string(status));
  // An answer without a body never reaches OnBody, so the length is tested here too.
  if (length < 1) return fail("the answer gives no Content-Length");
  if (t.body.size() != size_t(length)) return fail("the answer ended early");
  text = std::move(t.body);
  return true;
}

}  // namespace engine::platform
