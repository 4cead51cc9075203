// The packet protocol spoken with the programmer, on top of the operations of
// the port (link_send_bytes, link_receive_byte, link_drain_byte).
#include "link/link.h"

#include "devices/devices.h"
#include "link/frame.h"

namespace {

constexpr int ACK_TICKS = 1;            // every byte of the ACK frame and of data frames
constexpr int DATA_TICKS = 18;          // the DATA frame after ACK
constexpr int WRITE_RUN_TICKS = 1080;   // WRITE_BLOCK answer during a programming run
constexpr int WRITE_TICKS = 2880;       // WRITE_BLOCK answer otherwise (special functions)
constexpr int BLANK_CHECK_TICKS = 1800; // BLANK_CHECK answer

constexpr int SELECT_ATTEMPTS = 29;
// Bytes a reply wait may skip: more than two escaped data frames. A line that
// babbles without end (wrong speed, a noisy cable) then counts as no answer
// instead of holding the host forever.
constexpr int REPLY_SKIP_LIMIT = 1100;
constexpr int ATTEMPTS = 4;

// Receives n data bytes and the checksum of a data frame after its DATA code.
// 0 when the frame is complete and its checksum right, else -1.
int receive_data_frame(uint8_t* destination, int n) {
    uint32_t sum = FRAME_START + DATA;
    link_expect_bytes(n + 1);
    for (int i = 0; i <= n; ++i) {
        int b = link_receive_byte(ACK_TICKS);
        if (b < 0) return -1;
        if (b == FRAME_START) {
            // Only the pair 03 03 stands for a byte 03; anything else is a broken frame.
            int second = link_receive_byte(ACK_TICKS);
            if (second != FRAME_START) return -1;
        }
        if (i == n) return link_frame_sum_ok(sum, static_cast<uint8_t>(b)) ? 0 : -1;
        destination[i] = static_cast<uint8_t>(b);
        sum += static_cast<uint32_t>(b);
    }
    return -1;
}

// One READ_BLOCK/VERSION/TEST_VECTOR exchange: ACK, DATA, frame of n bytes.
int data_exchange(uint8_t command, const uint8_t* payload, int length, uint8_t* destination,
                  int n) {
    if (link_send_packet(command, payload, length) != ACK) return -1;
    if (link_wait_reply(DATA_TICKS) != DATA) return -1;
    return receive_data_frame(destination, n);
}

} // namespace

int link_wait_reply(int ticks) {
    bool started = false;
    link_expect_bytes(2); // the start byte and the code travel together
    for (int seen = 0; seen < REPLY_SKIP_LIMIT; ++seen) {
        int b = link_receive_byte(ticks);
        if (b < 0) return -1;
        if (b == FRAME_START) {
            started = true;
            continue;
        }
        if (started) return b;
    }
    return -1;
}

int link_send_packet(uint8_t command, const uint8_t* payload, int length) {
    if (length < 0) length = 0;
    if (length > PACKET_PAYLOAD_MAX) length = PACKET_PAYLOAD_MAX;
    // Stale bytes (one per payload byte at most) must not be taken for the answer.
    for (int i = 0; i < length; ++i)
        if (link_drain_byte() < 0) break;
    uint8_t wire[2 * (PACKET_PAYLOAD_MAX + 3)];
    int n = link_encode_packet(wire, command, payload, length);
    if (link_send_bytes(wire, n) != 0) return -2;
    return link_wait_reply(ACK_TICKS);
}

int link_select_type(int type_index) {
    uint8_t code = device_type(type_index).programmer_code;
    for (int attempt = 0; attempt < SELECT_ATTEMPTS; ++attempt) {
        int r = link_send_packet(SELECT_TYPE, &code, 1);
        if (r == ACK) return 0;
        if (r == -2) break;
    }
    return -1;
}

int link_set_address(uint32_t address) {
    prog_link.address_counter = address;
    const uint8_t payload[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address >> 16)};
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int r = link_send_packet(SET_ADDRESS, payload, 3);
        if (r == ACK) return 0;
        if (r == -2) break;
    }
    return -1;
}

int link_read_block(uint8_t* destination, int n) {
    if (n < 1 || n > 256) return -1;
    const uint8_t length = static_cast<uint8_t>(n & 0xFF); // 256 goes as 0
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (data_exchange(READ_BLOCK, &length, 1, destination, n) == 0) {
            prog_link.address_counter += static_cast<uint32_t>(n);
            return 0;
        }
        // Put the programmer back where this block starts.
        if (link_set_address(prog_link.address_counter) == -1) return -1;
    }
    return -1;
}

int link_write_block(const uint8_t* source, int n) {
    if (n < 1 || n > 64) return -1;
    uint8_t payload[PACKET_PAYLOAD_MAX];
    payload[0] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) payload[i + 1] = source[i];
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (link_send_packet(WRITE_BLOCK, payload, n + 1) == ACK) {
            int r = link_wait_reply(prog_link.programming_run ? WRITE_RUN_TICKS : WRITE_TICKS);
            if (r == WRITTEN) {
                prog_link.address_counter += static_cast<uint32_t>(n);
                return 0;
            }
            if (r == CANT_WRITE || r == NOT_CLEAR) return r; // final answers
        }
        if (link_set_address(prog_link.address_counter) == -1) return -1;
    }
    return -1;
}

int link_blank_check() {
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (link_send_packet(BLANK_CHECK, nullptr, 0) != ACK) continue;
        int r = link_wait_reply(BLANK_CHECK_TICKS);
        if (r == BLANK) return 0;
        if (r == NOT_BLANK) return 1;
    }
    return -1;
}

int link_query_version(uint8_t* destination, int n) {
    if (n < 1 || n > 256) return -1;
    const uint8_t length = static_cast<uint8_t>(n & 0xFF);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt)
        if (data_exchange(VERSION, &length, 1, destination, n) == 0) return 0;
    return -1;
}

int link_test_vector(const char* vector, char* response, int n, uint8_t flags) {
    if (n < 0 || n > 42) return -1;
    uint8_t payload[44];
    payload[0] = flags;
    payload[1] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) payload[i + 2] = static_cast<uint8_t>(vector[i]);
    uint8_t answer[42];
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (data_exchange(TEST_VECTOR, payload, n + 2, answer, n) == 0) {
            for (int i = 0; i < n; ++i) response[i] = static_cast<char>(answer[i]);
            return 0;
        }
    }
    return -1;
}
