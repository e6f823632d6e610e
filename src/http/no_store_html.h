// The outermost response layer: HTML answers are never cached.
#pragma once

#include "server/http_message.h"

namespace brasvel::http {

// Sets "cache-control: no-store" when the content-type (visible ASCII and
// tabs only) begins with "text/html"; leaves other answers unchanged.
void no_store_html(server::Response& response);

}  // namespace brasvel::http
