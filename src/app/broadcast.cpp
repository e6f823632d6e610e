/*
 * Checks the session, then passes the body, written as JSON text, to the live-update channel when
 * there is one; the send's result is discarded and the answer is 200 either way.
 */
#include "app/broadcast.h"

#include "server/live_updates.h"
#include "server/sessions.h"

namespace brasvel::app {

using server::ApiState;
using server::find_session;
using server::Request;
using server::Response;

boost::asio::awaitable<Response> broadcast_handler(const ApiState& state, Request& request, Json body) {
  if (!find_session(state, request.headers)) co_return Response::error(403, "Forbidden");
  if (state.live_updates) (void)state.live_updates->send(write_json(body));
  co_return Response::json(200, Json{{"success", true}});
}

}  // namespace brasvel::app
