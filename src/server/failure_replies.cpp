/*
 * Builds the shared failure replies through Response::error, each with its fixed status;
 * task_failed prefixes the closure's message with "Task failed: ".
 */
#include "server/failure_replies.h"

namespace brasvel::server {

Response unauthorized() { return Response::error(401, "Unauthorized"); }

Response admin_required() { return Response::error(403, "Admin required"); }

Response task_failed(const Error& failure) { return Response::error(500, "Task failed: " + failure.message); }

Response database_failed(const store::DbError& error) { return Response::error(500, error.message); }

}  // namespace brasvel::server
