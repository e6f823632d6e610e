// The host's route table as the fuzz targets see it: every route's method,
// pattern, body kind and limits as the program registers them (written at
// build time by route_table_dump), without the handlers. A route that checks
// the head before the body refuses every request there, as for a caller
// without a session.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "http/request_service.h"
#include "http/router.h"

namespace brasvel::fuzz {

std::vector<http::Route> host_routes();

// The request service over host_routes(), serving files from `dist_dir`; its
// database handle holds no connection (no handler runs).
std::shared_ptr<http::RequestService> host_request_service(const std::filesystem::path& dist_dir);

}  // namespace brasvel::fuzz
