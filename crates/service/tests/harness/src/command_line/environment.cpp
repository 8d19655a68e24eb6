#include "command_line/environment.hpp"

#include <unistd.h>

#include <cstdlib>

#include "command_line/shuffle.hpp"
#include "command_line/time_limits.hpp"
#include "command_line/worker_count.hpp"
#include "harness/descriptor.hpp"

namespace harness::internal {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

Environment Environment::from_process() {
  Environment environment;
  environment.test_threads = variable(kThreadsVariable);
  environment.no_capture = variable(kNoCaptureVariable);
  environment.no_color = variable("NO_COLOR");
  for (const TestKind kind : kTestKinds) {
    environment.time_limits[static_cast<std::size_t>(kind)] = variable(time_limit_variable(kind));
  }
  environment.shard_index = variable(kShardIndexVariable);
  environment.total_shards = variable(kTotalShardsVariable);
  environment.shard_status_file = variable("TEST_SHARD_STATUS_FILE");
  environment.test_only = variable(kTestOnlyVariable);
  environment.xml_output_file = variable("XML_OUTPUT_FILE");
  environment.premature_exit_file = variable("TEST_PREMATURE_EXIT_FILE");
  environment.warnings_output_file = variable("TEST_WARNINGS_OUTPUT_FILE");
  environment.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  environment.isolation_build = SERVICE_ISOLATE_TESTS != 0;
  environment.available_parallelism = internal::available_parallelism();
  environment.draw_seed = &internal::draw_seed;
  return environment;
}

}  // namespace harness::internal
