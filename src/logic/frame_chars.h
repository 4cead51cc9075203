// CP866 line characters of the logic editors and printouts.
#pragma once

#include <cstdint>

constexpr uint8_t CH_V = 179;        // │
constexpr uint8_t CH_H = 196;        // ─
constexpr uint8_t CH_T_DOWN = 194;   // ┬
constexpr uint8_t CH_T_UP = 193;     // ┴
constexpr uint8_t CH_T_RIGHT = 195;  // ├
constexpr uint8_t CH_T_LEFT = 180;   // ┤
constexpr uint8_t CH_CROSS = 197;    // ┼
constexpr uint8_t CH_HH = 205;       // ═
constexpr uint8_t CH_HH_RIGHT = 198; // ╞
constexpr uint8_t CH_HH_LEFT = 181;  // ╡
constexpr uint8_t CH_HH_CROSS = 216; // ╪

// Puts the hardware cursor on a 0-based screen cell.
void logic_place_cursor(int column, int row);
