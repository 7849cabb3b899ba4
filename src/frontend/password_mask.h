#pragma once

// Stands in for a password wherever one would reach the log or the console.
inline constexpr const char* PASSWORD_MASK = "******";
