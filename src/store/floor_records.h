// The floor plan's records: areas with their table pins. Built from rows by
// the floor-plan loader and read from request bodies with the same keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brasvel::store {

struct FloorTablePin {
  std::string id;
  std::string areaId;
  std::int32_t tableNumber = 0;
  double x = 0;
  double y = 0;
  std::int32_t seatCapacity = 0;
  std::string zone;
  std::string notes;
  bool smoking = false;
  bool vip = false;
  bool wheelchair = false;
  bool reserved = false;
};

struct FloorArea {
  std::string id;
  std::string name;
  std::optional<std::string> imageId;
  std::vector<FloorTablePin> pins;
};

}  // namespace brasvel::store
