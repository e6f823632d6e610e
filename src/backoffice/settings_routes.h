// The settings routes:
//   PATCH /api/settings               patch_settings_handler         staff (screen keys) or admin   "settings"
//   GET   /api/payment-settings       get_payment_settings_handler   staff   {"payment_settings"}
//   PUT   /api/payment-settings       save_payment_settings_handler  admin   "payment_settings"
//   POST  /api/onboarding/complete    complete_onboarding_handler    public, once   "settings"
#pragma once

#include <boost/asio/awaitable.hpp>

#include "backoffice/route_replies.h"
#include "store/request_records.h"

namespace brasvel::backoffice {

boost::asio::awaitable<Response> patch_settings_handler(const ApiState& state, Request& request, Json body);
boost::asio::awaitable<Response> get_payment_settings_handler(const ApiState& state, Request& request);
boost::asio::awaitable<Response> save_payment_settings_handler(const ApiState& state, Request& request,
                                                               store::MerchantPaymentSettingsUpsert body);
boost::asio::awaitable<Response> complete_onboarding_handler(const ApiState& state, Request& request, Json body);

}  // namespace brasvel::backoffice
