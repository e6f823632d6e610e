#include "app/run.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "platform/data_dir.h"
#include "store/open.h"

namespace brasvel::app {

int run(int, char**) {
  std::optional<std::filesystem::path> folder;
  if (auto base = platform::local_app_data_dir()) folder = *base / "com.brasvel.pos";
  auto opened = store::open_pos_database(store::pos_database_path(folder));
  if (!opened) {
    std::cerr << opened.error().message << '\n';
    return 1;
  }
  return 0;
}

}  // namespace brasvel::app
