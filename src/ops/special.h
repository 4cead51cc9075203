// The special functions: secret bit, erase, power off, the lock bits and
// encryption array of the 87c51 family, flash block erase. Each is a write of
// one value byte at the address just behind the chip.
#pragma once

#include <cstdint>

struct Context;

// Special-function values written at the type's size.
constexpr uint8_t SPECIAL_DEFAULT = 0xFF; // secret bit, erase, power off
constexpr uint8_t LOCK_BIT_1 = 0x01, LOCK_BIT_2 = 0x02, LOCK_BIT_3 = 0x04;
constexpr uint8_t ERASE_ALL = 0x01, ERASE_BOOT = 0x02, ERASE_PARAMETER_1 = 0x04,
                  ERASE_PARAMETER_2 = 0x08, ERASE_MAIN = 0x10;
constexpr int ENCRYPTION_BYTES = 64;

// Asks, then writes value (or the PLD security list). 0 when written, -1 when
// not asked for or failed (the message has been shown).
int special_function(Context& ctx, uint8_t value);
// The current PLD type's security fuses: 0, the write result (77, 78) or -1.
int write_pld_security(Context& ctx);
// The 64 bytes of an encryption array, asked for and written at size + 1.
// 0 when written.
int write_encryption_array(Context& ctx, const uint8_t* array);
