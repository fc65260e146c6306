// A second start, made the way the program makes it: it claims the instance and, finding it
// taken, asks the first instance to reveal its window. Exit code 0 when a window was revealed,
// 1 when the first instance has no window, 2 when this process got the instance itself.

#include "platform/single_instance.h"

int main() {
  const platform::InstanceClaim claim = platform::claim_single_instance([] {});
  if (claim.role != platform::InstanceRole::AlreadyRuns) return 2;
  return platform::ask_running_instance_to_reveal() ? 0 : 1;
}
