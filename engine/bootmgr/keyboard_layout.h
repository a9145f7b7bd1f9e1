// The boot manager stores typed texts (profile passwords, hot-key letters) in the characters
// of the US keyboard layout; with its German-keyboard flag set they are translated.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Mode 1 translates, any other mode returns the text unchanged. Texts are CP850 bytes and are
// cut to 255 characters.
std::string GermanToUSText(std::uint8_t mode, std::string_view text);
std::string USToGermanText(std::uint8_t mode, std::string_view text);
