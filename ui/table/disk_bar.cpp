#include "ui/table/disk_bar.h"

#include <cfenv>
#include <cmath>

TBarSpan BarPanelSpan(std::uint32_t first, std::uint32_t last, int width, double sectors) {
  // nearbyint follows the current rounding mode, which is to-nearest-even unless changed.
  const int left = static_cast<int>(std::nearbyint(static_cast<double>(first) * width / sectors)) + 1;
  const int right = static_cast<int>(std::nearbyint((static_cast<double>(last) + 1) * width / sectors));
  return {left, right - left + 1};
}
