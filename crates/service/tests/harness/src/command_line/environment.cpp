/*
 * Builds an Environment by letting the table's rows say which variable fills which field, then
 * adds what no variable tells.
 */
#include "command_line/environment.hpp"

#include <unistd.h>

#include <cstdlib>

#include "command_line/environment_table.hpp"
#include "command_line/shuffle.hpp"
#include "platform/processor_count.hpp"

namespace harness::internal {
namespace {

// Copied, as a later setenv may invalidate getenv's pointer; a variable set to nothing gives an
// empty string, not nullopt.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

Environment Environment::from_process() {
  Environment environment;
  for (const EnvironmentRow& row : environment_table()) {
    // A row with no field has nowhere to store a value.
    if (row.field != nullptr) row.field(environment) = variable(row.name);
  }
  environment.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  environment.isolation_build = SERVICE_ISOLATE_TESTS != 0;
  // Qualified, since the bare name would find the member here.
  environment.available_parallelism = internal::available_parallelism();
  environment.draw_seed = &internal::draw_seed;
  return environment;
}

}  // namespace harness::internal
