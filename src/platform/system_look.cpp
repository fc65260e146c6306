#include "platform/system_look.h"

#include <algorithm>

namespace platform {

float clamped_text_scale(double factor) {
  if (!(factor > 0)) return 1;  // also a reading that is not a number
  return static_cast<float>(std::clamp(factor, 1.0, 2.25));
}

}  // namespace platform
