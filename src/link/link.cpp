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

constexpr int64_t TICK_US = 54930;

// The longest answer: ACK, then a data frame of 256 bytes, every one of them
// (and the checksum) escaped.
constexpr int LONGEST_ANSWER_BYTES = 2 + 2 + 2 * (256 + 1);

constexpr int SELECT_ATTEMPTS = 29;
// Bytes a reply wait may skip: more than two escaped data frames. A line that
// babbles without end (wrong speed, a noisy cable) then counts as no answer
// instead of holding the host forever.
constexpr int REPLY_SKIP_LIMIT = 1100;
constexpr int ATTEMPTS = 4;

// How long after the host gave up on an answer it is still looked out for,
// and how long the line must then stay quiet behind an answer for it to stand.
constexpr int64_t SUSPECT_US = 3000000;
constexpr int64_t TRAIL_US = TICK_US;

int64_t suspect_until_us = 0;

// The host gives up on an answer: it may yet come, later than any clearing
// waits for, so for a while answers must prove they are the ones asked for.
void gave_up() { suspect_until_us = link_now_us() + SUSPECT_US; }

// Empties the line before a packet goes out again. The answer to a packet
// given up on may still be on its way; taken for the answer to the next one,
// it would put every later answer one request behind. Quiet for longer than
// the longest answer can take means nothing of it is left: the ACK window of
// two ticks, the answer's line time at the set speed, a tick to spare.
void clear_line() {
    gave_up();
    const int64_t line_us = LONGEST_ANSWER_BYTES * 11LL * 1000000 / link_baud(ctx.link.speed_code);
    link_clear_line(2 * TICK_US + line_us + TICK_US);
}

// Whether the answer just taken stands. An answer later than the clearing
// holds back the ones behind it; then the host takes it for the answer to
// the next request, and that request's own answer follows right behind. So
// while answers given up on may still come, an answer stands only if
// nothing follows it.
bool answer_stands() {
    if (link_now_us() >= suspect_until_us) return true;
    if (link_drain_byte() >= 0) return false;
    const SerialLine* l = link_current_line();
    return l->receive(l->context, (link_now_us() + TRAIL_US + 999) / 1000) < 0;
}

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
// 0; -1 for any other answer; -2 when the packet could not be sent.
int data_exchange(uint8_t command, const uint8_t* payload, int length, uint8_t* destination,
                  int n) {
    int r = link_send_packet(command, payload, length);
    if (r == -2) return -2;
    if (r == ACK && link_wait_reply(DATA_TICKS) == DATA &&
        receive_data_frame(destination, n) == 0 && answer_stands())
        return 0;
    gave_up();
    return -1;
}

// Before a packet is sent again. A packet that could not be sent has no
// answer on its way.
void before_retry(int failure) {
    if (failure != -2) clear_line();
}

} // namespace

void link_forget_answers() { suspect_until_us = 0; }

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
    // Bytes waiting now were asked for by no packet: the rest of an answer
    // given up on. All of it goes, or its later part is taken for this answer.
    if (link_drain_byte() >= 0) clear_line();
    uint8_t wire[2 * (PACKET_PAYLOAD_MAX + 3)];
    int n = link_encode_packet(wire, command, payload, length);
    if (link_send_bytes(wire, n) != 0) return -2;
    return link_wait_reply(ACK_TICKS);
}

// SELECT_TYPE and VERSION are sent again unchanged, and a late answer
// answers the packet sent again just as well: an attempt that heard nothing
// needs no clearing after it, so a missing programmer is still found out in
// two to three seconds, and the banner without one shows at once.
int link_select_type(int type_index) {
    uint8_t code = device_type(type_index).programmer_code;
    link_tell_socket(type_index);
    for (int attempt = 0; attempt < SELECT_ATTEMPTS; ++attempt) {
        const uint32_t heard = link_received_count();
        int r = link_send_packet(SELECT_TYPE, &code, 1);
        if (r == ACK && answer_stands()) return 0;
        if (r == -2) break;
        gave_up();
        if (link_received_count() != heard) clear_line();
    }
    return -1;
}

int link_set_address(uint32_t address) {
    ctx.link.address_counter = address;
    const uint8_t payload[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address >> 16)};
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // Mostly sent to recover a block: its answer may be later still.
        if (attempt > 0) clear_line();
        int r = link_send_packet(SET_ADDRESS, payload, 3);
        if (r == ACK && answer_stands()) return 0;
        if (r == -2) break;
        gave_up();
    }
    return -1;
}

int link_read_block(uint8_t* destination, int n) {
    if (n < 1 || n > 256) return -1;
    const uint8_t length = static_cast<uint8_t>(n & 0xFF); // 256 goes as 0
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int r = data_exchange(READ_BLOCK, &length, 1, destination, n);
        if (r == 0) {
            ctx.link.address_counter += static_cast<uint32_t>(n);
            return 0;
        }
        // Put the programmer back where this block starts.
        before_retry(r);
        if (link_set_address(ctx.link.address_counter) == -1) return -1;
    }
    return -1;
}

int link_write_block(const uint8_t* source, int n) {
    if (n < 1 || n > 64) return -1;
    uint8_t payload[PACKET_PAYLOAD_MAX];
    payload[0] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) payload[i + 1] = source[i];
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int sent = link_send_packet(WRITE_BLOCK, payload, n + 1);
        if (sent == ACK) {
            int r = link_wait_reply(ctx.link.programming_run ? WRITE_RUN_TICKS : WRITE_TICKS);
            if ((r == WRITTEN || r == CANT_WRITE || r == NOT_CLEAR) && answer_stands()) {
                if (r != WRITTEN) return r; // final answers
                ctx.link.address_counter += static_cast<uint32_t>(n);
                return 0;
            }
        }
        before_retry(sent);
        if (link_set_address(ctx.link.address_counter) == -1) return -1;
    }
    return -1;
}

int link_blank_check() {
    int sent = 0;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (attempt > 0) before_retry(sent);
        sent = link_send_packet(BLANK_CHECK, nullptr, 0);
        if (sent == ACK) {
            int r = link_wait_reply(BLANK_CHECK_TICKS);
            if ((r == BLANK || r == NOT_BLANK) && answer_stands()) return r == BLANK ? 0 : 1;
        }
        if (sent != -2) gave_up();
    }
    return -1;
}

int link_query_version(uint8_t* destination, int n) {
    if (n < 1 || n > 256) return -1;
    const uint8_t length = static_cast<uint8_t>(n & 0xFF);
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const uint32_t heard = link_received_count();
        if (data_exchange(VERSION, &length, 1, destination, n) == 0) return 0;
        if (link_received_count() != heard) clear_line(); // as in link_select_type
    }
    return -1;
}

int link_test_vector(const char* vector, char* response, int n, uint8_t flags) {
    if (n < 0 || n > 42) return -1;
    uint8_t payload[44];
    payload[0] = flags;
    payload[1] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) payload[i + 2] = static_cast<uint8_t>(vector[i]);
    uint8_t answer[42];
    int r = 0;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (attempt > 0) before_retry(r);
        r = data_exchange(TEST_VECTOR, payload, n + 2, answer, n);
        if (r == 0) {
            for (int i = 0; i < n; ++i) response[i] = static_cast<char>(answer[i]);
            return 0;
        }
    }
    return -1;
}
