// The PIN rule of staff users, as the server's routes name it.
#pragma once

#include "common/pin_format.h"

namespace brasvel::server {

using brasvel::is_valid_pin_format;

}  // namespace brasvel::server
