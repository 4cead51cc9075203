// Wire format shared by the host side of the link and the virtual programmer:
// the folded checksum, the 0x03 escape and the packet parser.
#pragma once

#include <cstdint>

constexpr uint8_t FRAME_START = 0x03;

// Longest packet payload (WRITE_BLOCK: length byte and 64 data bytes).
constexpr int PACKET_PAYLOAD_MAX = 65;

// Sum folded twice into 8 bits, then the two's complement: the byte that makes
// the frame add up to zero.
uint8_t link_checksum(uint32_t sum);

// True when a data frame's sum (76 plus the data) and its checksum byte agree.
bool link_frame_sum_ok(uint32_t sum, uint8_t checksum);

// Appends byte to out, doubled when it is 0x03; returns the bytes written (1 or 2).
int link_escape(uint8_t* out, uint8_t byte);

// A whole packet as it goes on the wire; out needs 2 * (n + 1) + 2 bytes.
int link_encode_packet(uint8_t* out, uint8_t command, const uint8_t* payload, int n);

// A reply frame 03 code followed by a data frame of n bytes (code DATA for
// reads); out needs 2 * (n + 1) + 2 bytes.
int link_encode_data_frame(uint8_t* out, const uint8_t* data, int n);

// Payload length a command carries, given the payload bytes seen so far;
// -1 for an unknown command, 0 while the length is not known yet (TEST_VECTOR).
int link_payload_length(uint8_t command, const uint8_t* payload, int seen);

enum class ParseResult { none, good, bad_checksum, unknown_command, broken };

// Receiving side of the packet framing, one byte at a time.
struct PacketParser {
    enum class State { idle, command, payload, escape } state = State::idle;
    uint8_t command = 0;
    uint8_t payload[PACKET_PAYLOAD_MAX + 1] = {}; // the payload, then the checksum
    int length = 0;                               // bytes of payload (and checksum) stored
    int expected = 0; // payload bytes the command carries, -1 while unknown
    uint8_t checksum = 0;
    // What the last `none` swallowed: a packet cut short by a new start byte.
    bool aborted = false;
};

// Feeds one received byte. On good or bad_checksum the packet stands in
// command/payload/length; on unknown_command or broken the bytes are dropped.
ParseResult link_parse_byte(PacketParser& parser, uint8_t byte);
