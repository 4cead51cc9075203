#include "link/frame.h"

#include "link/link.h"

uint8_t link_checksum(uint32_t sum) {
    sum &= 0xFFFF;
    sum = (sum >> 8) + (sum & 0xFF);
    sum = (sum >> 8) + (sum & 0xFF);
    return static_cast<uint8_t>((256 - sum) & 0xFF);
}

bool link_frame_sum_ok(uint32_t sum, uint8_t checksum) {
    sum &= 0xFFFF;
    sum = (sum >> 8) + (sum & 0xFF);
    sum = (sum >> 8) + (sum & 0xFF);
    return ((sum + checksum) & 0xFF) == 0;
}

int link_escape(uint8_t* out, uint8_t byte) {
    out[0] = byte;
    if (byte != FRAME_START) return 1;
    out[1] = byte;
    return 2;
}

int link_encode_packet(uint8_t* out, uint8_t command, const uint8_t* payload, int n) {
    int k = 0;
    out[k++] = FRAME_START;
    out[k++] = command; // never 0x03, so never doubled
    uint32_t sum = FRAME_START + command;
    for (int i = 0; i < n; ++i) {
        k += link_escape(out + k, payload[i]);
        sum += payload[i];
    }
    k += link_escape(out + k, link_checksum(sum));
    return k;
}

int link_encode_data_frame(uint8_t* out, const uint8_t* data, int n) {
    int k = 0;
    out[k++] = FRAME_START;
    out[k++] = DATA;
    uint32_t sum = FRAME_START + DATA;
    for (int i = 0; i < n; ++i) {
        k += link_escape(out + k, data[i]);
        sum += data[i];
    }
    k += link_escape(out + k, link_checksum(sum));
    return k;
}

int link_payload_length(uint8_t command, const uint8_t* payload, int seen) {
    switch (command) {
    case SELECT_TYPE: return 1;
    case SET_ADDRESS: return 3;
    case READ_BLOCK: return 1;
    case VERSION: return 1;
    case BLANK_CHECK: return 0;
    case WRITE_BLOCK: {
        if (seen < 1) return 0;
        int n = payload[0];
        if (n < 1 || n > 64) return -1; // no valid WRITE_BLOCK carries this
        return 1 + n;
    }
    case TEST_VECTOR: {
        if (seen < 2) return 0;
        int n = payload[1];
        if (n > 42) return -1;
        return 2 + n;
    }
    default: return -1;
    }
}

namespace {

// Stores one unescaped byte; returns the verdict once the checksum is in.
ParseResult store_byte(PacketParser& p, uint8_t byte) {
    p.payload[p.length++] = byte;
    if (p.expected == 0 || p.length <= 2) {
        // Length bytes of WRITE_BLOCK and TEST_VECTOR decide the rest.
        int want = link_payload_length(p.command, p.payload, p.length);
        if (want < 0) {
            p.state = PacketParser::State::idle;
            return ParseResult::unknown_command;
        }
        if (want > 0) p.expected = want;
    }
    if (p.expected > 0 && p.length == p.expected + 1) {
        p.state = PacketParser::State::idle;
        uint32_t sum = FRAME_START + p.command;
        for (int i = 0; i < p.expected; ++i) sum += p.payload[i];
        p.checksum = p.payload[p.expected];
        p.length = p.expected;
        return link_checksum(sum) == p.checksum ? ParseResult::good : ParseResult::bad_checksum;
    }
    return ParseResult::none;
}

ParseResult start_command(PacketParser& p, uint8_t command) {
    p.command = command;
    p.length = 0;
    p.expected = link_payload_length(command, p.payload, 0);
    if (p.expected < 0) {
        p.state = PacketParser::State::idle;
        return ParseResult::unknown_command;
    }
    p.state = PacketParser::State::payload;
    if (p.expected == 0 && command == BLANK_CHECK) p.expected = -2; // checksum only
    return ParseResult::none;
}

} // namespace

ParseResult link_parse_byte(PacketParser& p, uint8_t byte) {
    p.aborted = false;
    switch (p.state) {
    case PacketParser::State::idle:
        if (byte == FRAME_START) p.state = PacketParser::State::command;
        return ParseResult::none;
    case PacketParser::State::command:
        if (byte == FRAME_START) return ParseResult::none; // repeated start bytes
        return start_command(p, byte);
    case PacketParser::State::payload:
        if (byte == FRAME_START) {
            p.state = PacketParser::State::escape;
            return ParseResult::none;
        }
        break;
    case PacketParser::State::escape:
        if (byte != FRAME_START) {
            // 03 and another byte: the packet so far is dropped, a new one starts.
            p.aborted = true;
            ParseResult r = start_command(p, byte);
            p.aborted = true;
            return r == ParseResult::none ? ParseResult::broken : r;
        }
        p.state = PacketParser::State::payload;
        break;
    }
    if (p.expected == -2) {
        // A command without payload: this byte is the checksum.
        p.expected = 0;
        p.state = PacketParser::State::idle;
        p.checksum = byte;
        p.length = 0;
        return link_checksum(FRAME_START + p.command) == byte ? ParseResult::good
                                                              : ParseResult::bad_checksum;
    }
    return store_byte(p, byte);
}
