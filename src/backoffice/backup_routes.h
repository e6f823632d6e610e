// Backup and factory reset, for administrators only:
//   GET  /api/backup/export   export_backup_handler   the backup document
//   POST /api/backup/import   import_backup_handler   replaces the shop, "full"
//   POST /api/reset           reset_handler           back to the seed data, "full"
// After an import or a reset, sessions follow the new user rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "backoffice/route_replies.h"
#include "common/json_read.h"

namespace brasvel::backoffice {

// An exported shop with photos and years of sales is far larger than the
// common body limit: 512 MiB.
inline constexpr std::size_t kBackupImportLimit = 536'870'912;

// The export is written as it is read from the rows, compressed as it goes
// when the request takes gzip, so only its compressed form is held.
boost::asio::awaitable<Response> export_backup_handler(const ApiState& state, Request& request);
// The body is read through once for its checks, then its sections are
// stored one element at a time; it is never built as one JSON value.
boost::asio::awaitable<Response> import_backup_handler(const ApiState& state, Request& request,
                                                       json::Outline body);
boost::asio::awaitable<Response> reset_handler(const ApiState& state, Request& request);

// The import's check before its body is read: only an administrator may make
// the host buffer a body that large.
std::optional<Response> require_admin_before_body(const ApiState& state, const Request& request);

// The import's answer to a body over kBackupImportLimit: 413 {"error":
// "Backup too large: <size> bytes; the limit is 536870912 bytes (512 MiB)"},
// "more than 536870912 bytes" for a chunked body.
Response backup_too_large(std::optional<std::uint64_t> declared_length);

}  // namespace brasvel::backoffice
