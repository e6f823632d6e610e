// The Telegram routes of the POS host: linking, link status, unlinking, the
// test message and the daily report.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"

namespace brasvel::telegram {

using server::ApiState;
using server::Request;
using server::Response;

// POST /api/telegram/link
boost::asio::awaitable<Response> telegram_link_handler(const ApiState& state, Request& request);
// DELETE /api/telegram/link
boost::asio::awaitable<Response> telegram_unlink_handler(const ApiState& state, Request& request);
// GET /api/telegram/link/status
boost::asio::awaitable<Response> telegram_link_status_handler(const ApiState& state, Request& request);
// POST /api/telegram/test
boost::asio::awaitable<Response> telegram_test_handler(const ApiState& state, Request& request);
// POST /api/telegram/daily-report
boost::asio::awaitable<Response> telegram_daily_report_handler(const ApiState& state, Request& request);

}  // namespace brasvel::telegram
