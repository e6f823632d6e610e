// The host's route table, the whole API surface of every subsystem, and the
// request service built on it.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "http/embedded_assets.h"
#include "http/router.h"
#include "server/api_state.h"

namespace brasvel::http {
class RequestService;
}  // namespace brasvel::http

namespace brasvel::app {

// Every route of the host, in registration order.
std::vector<http::Route> pos_routes();

// Builds the service of one host run: every route of pos_routes(), the
// front-end file fallback (answering unknown paths with `index_html` and
// 404, or from `front_end` when given), the cross-origin layer and the
// no-store layer for HTML.
std::shared_ptr<http::RequestService> build_pos_router(server::ApiState state,
                                                       std::shared_ptr<const std::filesystem::path> dist_dir,
                                                       std::filesystem::path index_html,
                                                       const http::EmbeddedSet* front_end = nullptr);

}  // namespace brasvel::app
