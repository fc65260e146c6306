// Any "/api/v1/saves" reply: each checkpoint of each career becomes one checkpoint, nothing
// else does, and every one is found again in a set of checkpoints by its view (the career logic
// looks them up that way).
#include "api/json_read.h"
#include "fuzz_input.h"
#include "worker/sync_job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json reply =
      fuzz::reply_json(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<Checkpoint> found = checkpoints_of_saves_reply(reply);

  std::size_t listed = 0;
  if (reply.is_array()) {
    for (const auto& career : reply) {
      if (const auto* list = json_read::as_list(json_read::member(career, "checkpoints")))
        listed += list->size();
    }
  }
  fuzz::require(found.size() == listed, "one checkpoint per listed point");

  CheckpointSet set(found.begin(), found.end());
  for (const Checkpoint& c : found) {
    fuzz::require(set.find(CheckpointView(c)) != set.end(), "a checkpoint is found by its view");
    fuzz::require(CheckpointHash{}(CheckpointView(c)) ==
                      CheckpointHash{}(HashedCheckpoint{c, CheckpointHash{}(c)}),
                  "both hashes of a checkpoint agree");
  }
  return 0;
}
