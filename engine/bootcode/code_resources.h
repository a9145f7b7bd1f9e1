// Code resources carried inside the program (16-bit boot code built from assembly sources).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Looks up a code resource by name ("BEBootstrapAsmCode"); nullopt when the program lacks it.
std::optional<std::span<const std::uint8_t>> FindCodeResource(std::string_view name);
