// The PIN rule of staff users, as the staff routes name it.
#pragma once

#include "common/pin_format.h"

namespace brasvel::staff {

using brasvel::is_valid_pin_format;

}  // namespace brasvel::staff
