// Backup and factory reset, for administrators only:
//   GET  /api/backup/export   export_backup_handler   the backup document
//   POST /api/backup/import   import_backup_handler   replaces the shop, "full"
//   POST /api/reset           reset_handler           back to the seed data, "full"
// After an import or a reset, sessions follow the new user rows.
#pragma once

#include <cstddef>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "backoffice/route_replies.h"

namespace brasvel::backoffice {

// An exported shop with photos is larger than the common body limit.
inline constexpr std::size_t kBackupImportLimit = 64 * 1024 * 1024;

boost::asio::awaitable<Response> export_backup_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> import_backup_handler(const ApiState& state, Request& request, Json body);
boost::asio::awaitable<Response> reset_handler(const ApiState& state, Request& request);

// The import's check before its body is read: only an administrator may make
// the host buffer a body that large.
std::optional<Response> require_admin_before_body(const ApiState& state, const Request& request);

}  // namespace brasvel::backoffice
