// Progress callback of a partition copy: non-zero stops the copy and becomes its result
// (80 when the user cancelled). StartTime is the time of day the copy step began (fraction of a day).
#pragma once
#include <cstdint>

using TCopyProgress = std::uint8_t (*)(void* userData, std::uint32_t done, std::uint32_t total,
                                       double startTime);

// The context of a running partition copy, kept by the source table between begin and end.
struct TFSCopyData;
