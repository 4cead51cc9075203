// The parts of the virtual programmer that its files share: the answer to a
// packet, the faults that hit it, and the chip rules the packet dispatch
// calls. Not for use outside emu/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/vprog.h"

namespace vprog_impl {

// The answer to a packet: reply codes, or a data frame after DATA.
struct PacketAnswer {
    int code = -1; // second reply code after ACK, -1 for none
    std::vector<uint8_t> data;
    bool has_data = false;
};

// The faults that hit this packet; counts it against every matching rule.
struct ActiveFaults {
    bool silent = false, corrupt = false, garbage = false, broken = false, dead = false;
    bool not_done = false;
    int ack_code = ACK;
    int delay_ms = 0; // the whole answer
    int late_ms = 0;  // the answer after the ACK
};

std::string hex(uint32_t v, int digits);

// ---- Chip store (vprog_chips.cpp) -------------------------------------------

// The FPLA's OR and polarity bytes, whose set bits are intact links.
bool fpla_link_byte(uint32_t address);
// The PAL or FPLA type in the socket of the code, or -1 for another code.
int logic_type(const VirtualProgrammer& vp, int code);

// ---- Chip rules (vprog_writes.cpp) and special functions (vprog_special.cpp)

// A write into the array of a memory, PAL or FPLA chip.
void memory_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n,
                  PacketAnswer& answer, std::string& note);
// PLD programming: data and mask pairs at doubled chip addresses.
void pld_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n, PacketAnswer& answer,
               std::string& note);
// Writes at and behind the chip size that select a special function; true when
// the write was one (its answer is in answer).
bool special_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n,
                   PacketAnswer& answer, std::string& note);
// A write of a PLD's security fuses; true when the write was one.
bool pld_fuse_write(VprogChip& chip, uint32_t address, int n, PacketAnswer& answer,
                    std::string& note);

// ---- Faults (vprog_faults.cpp) ----------------------------------------------

ActiveFaults match_faults(VirtualProgrammer& vp, uint8_t command);
// The soak's random lateness, on top of the faults.
void add_lateness(VirtualProgrammer& vp, bool second_answer, ActiveFaults& faults);
// The ACK and the answer into vp.output, as the faults shape them: the ACK
// due at due, what follows it at second_due.
void queue_answer(VirtualProgrammer& vp, const PacketAnswer& answer, const ActiveFaults& faults,
                  int64_t due, int64_t second_due);
// What the faults did to the answer, for the packet's note.
std::string fault_notes(const ActiveFaults& faults);

} // namespace vprog_impl
