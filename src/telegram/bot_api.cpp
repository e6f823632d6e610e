/*
 * Sends Bot API requests with libcurl: a message as a JSON POST and an update poll as a GET. Both
 * go through one request routine that builds the address from the configured base and the token,
 * runs the transfer under a time limit and returns the HTTP status with the body when asked.
 * Transfer errors come back with the address and the token removed from their text. Also maps
 * status codes to reason phrases and provides one process-wide pool of four threads.
 */
#include "telegram/bot_api.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "common/json_write.h"
#include "telegram/bot_config.h"

namespace brasvel::telegram {
namespace {

constexpr std::size_t kRequestThreads = 4;

// curl_global_init is not thread-safe, so it runs once, on the first request from any thread.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl write callback: appends each chunk to the string given as WRITEDATA, and returning the
// full byte count tells curl the chunk was taken.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Throws the body away but still reports it taken; a smaller count would make curl abort the
// transfer.
std::size_t drop_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

BotFailure client_failure(std::string message) { return BotFailure{BotFailure::Kind::Client, std::move(message)}; }

// One request: `body` null for GET. The error texts name neither the address
// nor the token.
BotResult perform(std::string_view token, const std::string& path_and_query, const std::string* body,
                  std::chrono::milliseconds limit, bool keep) {
  init_curl_once();
  auto base = telegram_api_base();
  if (!base) return fail(client_failure(base.error().message));
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail(client_failure("could not create the HTTP client"));

  // The token is part of the address path, which is why every error text is redacted below.
  const std::string url = *base + "/bot" + std::string(token) + path_and_query;
  // On failure curl may write a detailed message here; it starts zeroed, so an empty first byte
  // means none was written.
  char error_buffer[CURL_ERROR_SIZE] = {0};
  std::string received;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  CURL* c = curl.get();
  CURLcode setup = CURLE_OK;
  // Keeps only the first failing setopt code; later options are still set but cannot overwrite it,
  // and the request stops before it is sent.
  const auto set = [&](CURLcode code) {
    if (setup == CURLE_OK) setup = code;
  };
  set(curl_easy_setopt(c, CURLOPT_URL, url.c_str()));
  set(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer));
  set(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count())));
  set(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L));
  // With `keep` false the body is read and dropped, so the reply carries the status and an empty
  // body.
  if (keep) {
    set(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body));
    set(curl_easy_setopt(c, CURLOPT_WRITEDATA, &received));
  } else {
    set(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, drop_body));
  }
  if (body != nullptr) {
    // The header list must outlive the transfer, so `headers` owns it until return.
    headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!headers) return fail(client_failure("could not build the request headers"));
    set(curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())));
    set(curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->c_str()));
  }
  if (setup != CURLE_OK) return fail(client_failure(curl_easy_strerror(setup)));

  const CURLcode done = curl_easy_perform(c);
  if (done != CURLE_OK) {
    std::string message = curl_easy_strerror(done);
    if (error_buffer[0] != '\0') message += std::string(": ") + error_buffer;
    // Redacting the whole address first and then the bare token covers messages that quote either
    // one.
    message = redact_token(std::move(message), url);
    return fail(BotFailure{BotFailure::Kind::Network, redact_token(std::move(message), token)});
  }
  long status = 0;
  // Any HTTP status, 4xx and 5xx included, counts as a completed request; judging the status is
  // left to callers.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return BotReply{status, std::move(received)};
}

}  // namespace

BotResult send_message_request(std::string_view token, std::string_view chat_id, std::string_view text,
                               std::chrono::milliseconds limit, bool keep) {
  // parse_mode HTML makes Telegram read tags in `text` as formatting.
  const std::string body = write_json(Json{{"chat_id", chat_id}, {"parse_mode", "HTML"}, {"text", text}});
  return perform(token, "/sendMessage", &body, limit, keep);
}

BotResult get_updates_request(std::string_view token, std::int64_t offset, std::chrono::milliseconds limit) {
  // timeout=0 makes the poll return at once instead of long-polling, and limit=100 caps the
  // updates in one reply.
  return perform(token, "/getUpdates?offset=" + std::to_string(offset) + "&limit=100&timeout=0", nullptr, limit,
                 true);
}

std::string reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // Codes not listed, such as 299, get this placeholder.
    default: return "<unknown status code>";
  }
}

server::BlockingPool& bot_request_pool() {
  // Never destroyed: a request still waiting on Telegram at exit must not
  // hold up the end of the program.
  static server::BlockingPool* pool = new server::BlockingPool(kRequestThreads);
  return *pool;
}

}  // namespace brasvel::telegram
