/*
 * Builds the application context from the configuration constants, the window icon and a pointer
 * to the embedded front end, after checking that the front end serves /index.html.
 * build_app_context runs this work on a POSIX thread with an 8 MiB stack and joins it at once, so
 * the caller blocks as if it had called directly; a job struct on the caller's stack carries the
 * input in and the result out.
 */
#include "app/desktop_context.h"

#include <pthread.h>

#include <optional>

#include "app/window_icon.h"
#include "config/app_config.h"

namespace brasvel::app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The caller owns this on its stack and reads result only after pthread_join; result stays empty
// if the thread never stores one.
struct ContextJob {
  const http::EmbeddedSet* front_end;
  std::optional<Result<AppContext>> result;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result.emplace(generated_app_context(*job->front_end));
  return nullptr;
}

Error thread_failure() { return Error{"could not start the thread that creates the generated application context"}; }

}  // namespace

Result<AppContext> generated_app_context(const http::EmbeddedSet& front_end) {
  if (!http::read_embedded_file(front_end, "/index.html")) {
    return fail(Error{"the built-in front end has no readable /index.html"});
  }
  AppContext context;
  context.product_name = config::kProductName;
  context.version = config::kVersion;
  context.identifier = config::kIdentifier;
  context.window = WindowSettings{std::string(config::kWindowTitle), config::kWindowWidth,  config::kWindowHeight,
                                  config::kWindowMinWidth,          config::kWindowMinHeight, config::kWindowCenter,
                                  config::kWindowMaximized,         config::kWindowDecorations};
  // Only the address is kept, so the caller's set must outlive the context.
  context.front_end = &front_end;
  context.icon_png = window_icon_png();
  return context;
}

Result<AppContext> build_app_context(const http::EmbeddedSet& front_end) {
  ContextJob job{&front_end, std::nullopt};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return fail(thread_failure());
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kContextStack) == 0 &&
                       pthread_create(&thread, &attributes, &build_context, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return fail(thread_failure());
  pthread_join(thread, nullptr);
  // Any error from generated_app_context, such as a missing entry page, is replaced by this
  // general message.
  if (!job.result || !job.result->ok()) return fail(Error{"creating the generated application context failed"});
  return std::move(*job.result).value();
}

}  // namespace brasvel::app
