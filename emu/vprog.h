// The virtual programmer: a stand-in for the hardware that speaks the packet
// protocol, with a chip model per programmer code, fault injection and a log
// of every packet. Runs in-process (tests) or on a pseudo-terminal (vprog_pty.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/link.h"
#include "logic/logic_eval.h"

// How a chip answers writes.
enum class ChipKind {
    eprom,    // bits only move away from blank; erased electrically if it can be
    eeprom,   // every byte can be rewritten
    ram,      // static RAM emulating an EPROM: any value, any time
    mask_rom, // never writable
    pal,      // PAL fuse planes: words at 0-127 and 256-383; a fuse blown stays blown
    fpla,     // FPLA: AND words at 0-95 and 256-351 (a set bit is blown), OR bytes at
              // 512-559 and the polarity byte at 1024 (a set bit is an intact link)
    pld,      // data and mask planes, written as pairs at doubled addresses
};

struct VprogChip {
    uint8_t code = 0;
    uint32_t size = 0; // bytes (per plane for a PLD)
    uint8_t blank = 0xFF;
    ChipKind kind = ChipKind::eprom;
    std::vector<uint8_t> data;
    std::vector<uint8_t> mask; // PLD only
    bool secret_bit = false;
    uint8_t lock_bits = 0; // bits 0x01, 0x02, 0x04
    bool encryption_written = false;
    uint8_t encryption[64] = {};
    bool powered_off = false;
};

enum class FaultKind {
    silent,           // no answer at all
    corrupt_checksum, // the data frame's checksum is off by one
    garbage,          // bytes without a start byte before the answer
    broken_escape,    // the data frame starts with 03 41
    delay,            // the answer comes delay_ms late
    late_answer,      // the ACK is on time, the answer after it comes delay_ms late
    dead,             // from this packet on nothing is answered
    wrong_code,       // carried out, but the ACK comes as another code (code)
    not_done,         // ACKed, not carried out, nothing follows the ACK; a packet
                      // answered by its ACK alone (SELECT_TYPE, SET_ADDRESS) is silent
};

// A fault hits the packets of one command (or of every command, -1) that
// arrive after `skip` such packets, `count` of them (-1: all the rest).
struct VprogFault {
    FaultKind kind = FaultKind::silent;
    int command = -1;
    int skip = 0;
    int count = -1;
    int delay_ms = 0;
    int code = 0; // wrong_code: the reply code sent for the ACK
    int seen = 0; // matching packets so far
};

struct VprogPacket {
    uint8_t command = 0;
    std::vector<uint8_t> payload;
    uint8_t checksum = 0;
    uint32_t address = 0; // the programmer's address when the packet came
    bool checksum_ok = false;
    bool answered = false;
    std::string note; // what the packet did: "erase", "NOT_CLEAR at 0x0010", ...
};

// Random lateness for soak runs: this per cent of the packets get their whole
// answer, or only the part after the ACK, between min_ms and max_ms late.
struct VprogLateness {
    int percent = 0;
    int min_ms = 150;
    int max_ms = 1500;
    uint32_t seed = 1;
};

struct VprogByte {
    uint8_t value;
    int64_t due_us; // not available to the host before this time
};

struct VirtualProgrammer {
    PacketParser parser;
    std::map<int, VprogChip> chips; // by programmer code, made on first use
    int code = 0;                   // selected by SELECT_TYPE; 0 before
    uint32_t address = 0;
    uint8_t identification[40] = {};
    std::vector<VprogFault> faults;
    VprogLateness late;
    bool dead = false;
    std::vector<VprogPacket> log;
    bool keep_log = true;
    FILE* log_file = nullptr; // one line per packet when set
    std::deque<VprogByte> output;
    bool dirty = false; // chip contents changed since the last save
    // Which type sits in the socket: several types share one programmer code,
    // and the PAL and FPLA types differ in their logic. A type of another
    // code leaves that code's chip at its first type (16L8, 82S101).
    int socket_type = -1;
    // When set, SELECT_TYPE takes socket_type from here: the built-in port
    // holds a chip of whatever type the host has chosen.
    const std::atomic<int>* socket_follows = nullptr;
    LogicState logic; // the PAL or FPLA chip under test vectors
    // The in-process line (vprog_line): at line_baud bytes take 11 bit times
    // each way; 0 carries them at once.
    SerialLine line{};
    unsigned line_baud = 0;
    int64_t line_in_free_us = 0;  // the host's bytes are through up to here
    int64_t line_out_free_us = 0; // the answer bytes likewise
    // The clock of the link the line is attached to (vprog_attach); none:
    // the monotonic clock.
    LinkClock* clock = nullptr;
};

// A fresh programmer: no chips touched, no faults, empty log.
void vprog_reset(VirtualProgrammer& vp);

// One byte from the host, arrived at now_us. Answers go to vp.output, due
// then (or later, delayed).
void vprog_feed(VirtualProgrammer& vp, uint8_t byte, int64_t now_us);

// An in-process SerialLine over vp on the link's simulated clock: a packet is
// through after its line time at line_baud, each answer byte once it is due
// and the bytes before it are through, and a wait for nothing ends at its
// deadline at once, so timeouts cost no wall time.
const SerialLine* vprog_line(VirtualProgrammer& vp);

// Resets vp and attaches its line to link on the link's simulated clock;
// detach with link_attach(link, nullptr).
void vprog_attach(VirtualProgrammer& vp, ProgrammerLink& link);

// Chip of a programmer code, made blank on first use; of a type's code.
// The value a cell of a new chip has.
uint8_t vprog_blank_at(const VprogChip& chip, uint32_t address);
VprogChip& vprog_chip(VirtualProgrammer& vp, int code);
VprogChip& vprog_chip_of_type(VirtualProgrammer& vp, int type_index);

// The type index of a catalogue name (case ignored, '_' for a blank) or of
// an index; -1 when it names none.
int vprog_find_type(const char* text);
// The logic device of the chip under the programmer code, as the socket
// holds it; false when the code is not a PAL or FPLA one.
bool vprog_logic_device(const VirtualProgrammer& vp, int code, LogicDevice* device);

// Test access to a chip's contents (data plane for a PLD).
void vprog_fill(VirtualProgrammer& vp, int code, uint8_t value);
void vprog_write(VirtualProgrammer& vp, int code, uint32_t address, const uint8_t* bytes,
                 uint32_t n);
void vprog_read(VirtualProgrammer& vp, int code, uint32_t address, uint8_t* bytes, uint32_t n);
// Random contents from seed on every address a transfer of the chip's class
// can reach, a PLD's data within its mask; the same seed, the same chip.
void vprog_fill_random(VprogChip& chip, uint32_t seed);

// Fault injection.
void vprog_add_fault(VirtualProgrammer& vp, FaultKind kind, int command = -1, int skip = 0,
                     int count = -1, int delay_ms = 0);
// Shorthand: no answer to `count` packets of command after `skip` of them.
void vprog_silence(VirtualProgrammer& vp, int command, int skip = 0, int count = -1);

// A fault option of tavox-emu's command line ("--delay", "150:read:2:1"),
// added to vp's faults; bad when the value is missing (null) or malformed.
enum class VprogTaken { not_mine, taken, bad };
VprogTaken vprog_fault_option(VirtualProgrammer& vp, const std::string& option, const char* value);

// Commands of the logged packets, in order (for checking packet sequences).
std::vector<uint8_t> vprog_commands(const VirtualProgrammer& vp);

// One log line: command name, payload, checksum verdict, answer, note.
std::string vprog_format_packet(const VprogPacket& packet);

const char* vprog_command_name(uint8_t command);

// Chip contents in a file, so that a chip stays in the socket between runs.
// Load: 0, or -1 with a reason when the file exists but is unusable (a missing
// file is a fresh socket and gives 0). Save: 0 or -1.
int vprog_load(VirtualProgrammer& vp, const char* path, std::string* reason);
int vprog_save(const VirtualProgrammer& vp, const char* path);
