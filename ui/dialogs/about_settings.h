// The maker's web address and notice shown in the about box.
#pragma once

inline constexpr const char* kMakerWebAddress = "https://www.halvoreth.example/dorvane";
inline constexpr const char* kCopyrightDate = "Copyright © 1999-2002";
inline constexpr const char* kCopyrightName = "Halvoreth Software";
