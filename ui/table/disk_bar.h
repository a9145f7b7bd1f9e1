// Where a partition's panel sits in the disk bar.
#pragma once
#include <cstdint>

struct TBarSpan {
  int Left = 0;
  int Width = 0;
};

// Width: the bar's inner width in pixels; sectors: the disk's sector count. Both products are
// rounded to the nearest pixel, ties to even, so neighbouring panels meet exactly.
TBarSpan BarPanelSpan(std::uint32_t first, std::uint32_t last, int width, double sectors);
