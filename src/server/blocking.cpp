/*
 * Turns a task's exception into reply text, adding its message when it derives from
 * std::exception.
 */
#include "server/blocking.h"

#include <stdexcept>

namespace brasvel::server {

std::string describe_task_exception(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::string("task panicked: ") + ex.what();
  } catch (...) {
    return "task panicked";
  }
}

}  // namespace brasvel::server
