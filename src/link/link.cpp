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
constexpr int BAD_SUM = -3; // a data frame came whole, but its checksum is wrong

// The latest an answer may come behind its time, or a part of it behind the
// part before, and still be told from the answers after it. Nothing in the
// protocol says which request an answer belongs to, so once the host has
// given up on one, no answer counts until the line has been quiet this long.
constexpr int64_t LATE_LIMIT_US = 3000000;

// What can still be on its way behind an answer, if that was a late one:
// the request's own answer, held back behind it and overdue by then, so the
// programmer sends it right behind. Its ACK frame (03 40) is on the line
// within that frame's line time.
constexpr int TRAIL_BYTES = 2;

// Line time of n bytes at the set speed: 11 bits each (start, 8 data, 2 stop).
int64_t line_us(ProgrammerLink& link, int n) {
    return n * 11LL * 1000000 / link_baud(link.speed_code);
}

// The ACK window, the longest answer's line time at the set speed and a
// tick to spare.
int64_t answer_span_us(ProgrammerLink& link) {
    return 2 * TICK_US + line_us(link, LONGEST_ANSWER_BYTES) + TICK_US;
}

// The host gives up on an answer: it may yet come, as late as LATE_LIMIT_US.
void gave_up(ProgrammerLink& link) {
    link.answers_pending = true;
    link.suspect_until_us = link_now_us(link) + LATE_LIMIT_US;
}

// Empties the line until every answer given up on has come or can no longer
// come: the line stays quiet for the late limit, the ACK window, the longest
// answer's line time at the set speed and a tick to spare. Programmers answer
// in order, so after that the next answer is the next request's own. False
// when the line never went quiet: nothing it brings can be trusted.
bool clear_line(ProgrammerLink& link) {
    gave_up(link);
    if (!link_clear_line(link, LATE_LIMIT_US + answer_span_us(link))) return false;
    link.answers_pending = false;
    // A programmer later still than the limit would hold back the answers
    // behind: for a while they must stand alone.
    link.suspect_until_us = link_now_us(link) + LATE_LIMIT_US;
    return true;
}

// After a data frame that came whole but did not add up: the request's
// answer is in, and it was the only one on its way, so only noise behind
// it can be left, and that comes at once.
bool clear_behind_answer(ProgrammerLink& link) {
    gave_up(link);
    if (!link_clear_line(link, answer_span_us(link))) return false;
    link.answers_pending = false;
    return true;
}

// Before a request whose answer is to count: the line is quiet long enough
// that nothing older can still arrive. Costs nothing while no answer was
// given up on.
bool settle(ProgrammerLink& link) { return !link.answers_pending || clear_line(link); }

// Whether the answer just taken stands. An answer later than the clearing
// holds back the ones behind it; then the host takes it for the answer to
// the next request, and that request's own answer follows right behind. So
// while answers given up on may still come, an answer stands only if
// nothing follows it within the line time of the frame that would.
bool answer_stands(ProgrammerLink& link) {
    if (link_now_us(link) >= link.suspect_until_us) return true;
    return link_quiet_for_us(link, line_us(link, TRAIL_BYTES));
}

// Receives n data bytes and the checksum of a data frame after its DATA code.
// 0 when the frame is complete and its checksum right, BAD_SUM when it is
// complete but does not add up, else -1.
int receive_data_frame(ProgrammerLink& link, uint8_t* destination, int n) {
    uint32_t sum = FRAME_START + DATA;
    link_expect_bytes(link, n + 1);
    for (int i = 0; i <= n; ++i) {
        int b = link_receive_byte(link, ACK_TICKS);
        if (b < 0) return -1;
        if (b == FRAME_START) {
            // Only the pair 03 03 stands for a byte 03; anything else is a broken frame.
            int second = link_receive_byte(link, ACK_TICKS);
            if (second != FRAME_START) return -1;
        }
        if (i == n) return link_frame_sum_ok(sum, static_cast<uint8_t>(b)) ? 0 : BAD_SUM;
        destination[i] = static_cast<uint8_t>(b);
        sum += static_cast<uint32_t>(b);
    }
    return -1;
}

// One READ_BLOCK/VERSION/TEST_VECTOR exchange: ACK, DATA, frame of n bytes.
// 0; BAD_SUM; -1 for any other answer; -2 when the packet could not be sent.
// alone: the answer must stand alone (not for repeated packets, whose
// earlier attempts' answers may follow it).
int data_exchange(ProgrammerLink& link, uint8_t command, const uint8_t* payload, int length,
                  uint8_t* destination, int n, bool alone = true) {
    int r = link_send_packet(link, command, payload, length);
    if (r == -2) return -2;
    if (r == ACK && link_wait_reply(link, DATA_TICKS) == DATA) {
        r = receive_data_frame(link, destination, n);
        if (r == 0 && (!alone || answer_stands(link))) return 0;
        if (r == BAD_SUM) return BAD_SUM;
    }
    gave_up(link);
    return -1;
}

// Before a packet is sent again: false when the line could not be cleared.
// A packet that could not be sent has no answer on its way.
bool before_retry(ProgrammerLink& link, int failure) {
    if (failure == -2) return settle(link);
    return failure == BAD_SUM && !link.answers_pending ? clear_behind_answer(link)
                                                       : clear_line(link);
}

// Packets that do the same whatever number of times they are carried out
// (SELECT_TYPE, SET_ADDRESS, VERSION): any answer to one of the attempts
// answers them all, so attempts that heard nothing go again at once (a
// missing programmer is found out in two to three seconds). Once one is
// answered, the answers of the attempts before it are cleared away, or they
// would be taken for the answers to the requests that follow.
struct Repeats {
    uint32_t heard = 0;
    bool given_up = false;
};

// Before an attempt: false when the line cannot be made safe for it.
bool repeat_begin(ProgrammerLink& link, Repeats& r) {
    if (r.given_up && link_received_count(link) != r.heard && !clear_line(link)) return false;
    r.heard = link_received_count(link);
    return true;
}

// An attempt answered: 0 once the answers of the earlier attempts are gone.
int repeat_answered(ProgrammerLink& link, const Repeats& r) {
    return !r.given_up || clear_line(link) ? 0 : -1;
}

void repeat_failed(ProgrammerLink& link, Repeats& r) {
    gave_up(link);
    r.given_up = true;
}

} // namespace

void link_forget_answers(ProgrammerLink& link) {
    link.answers_pending = false;
    link.suspect_until_us = 0;
}

int link_wait_reply(ProgrammerLink& link, int ticks) {
    bool started = false;
    link_expect_bytes(link, 2); // the start byte and the code travel together
    for (int seen = 0; seen < REPLY_SKIP_LIMIT; ++seen) {
        int b = link_receive_byte(link, ticks);
        if (b < 0) return -1;
        if (b == FRAME_START) {
            started = true;
            continue;
        }
        if (started) return b;
    }
    return -1;
}

int link_send_packet(ProgrammerLink& link, uint8_t command, const uint8_t* payload, int length) {
    if (length < 0) length = 0;
    if (length > PACKET_PAYLOAD_MAX) length = PACKET_PAYLOAD_MAX;
    // Bytes waiting now were asked for by no packet: the rest of an answer
    // given up on. All of it goes, or its later part is taken for this answer.
    if (link_drain_byte(link) >= 0 && !clear_line(link)) return -1;
    uint8_t wire[2 * (PACKET_PAYLOAD_MAX + 3)];
    int n = link_encode_packet(wire, command, payload, length);
    if (link_send_bytes(link, wire, n) != 0) return -2;
    return link_wait_reply(link, ACK_TICKS);
}

int link_select_type(ProgrammerLink& link, int type_index) {
    uint8_t code = device_type(type_index).programmer_code;
    link_tell_socket(link, type_index);
    if (!settle(link)) return -1;
    Repeats repeats;
    for (int attempt = 0; attempt < SELECT_ATTEMPTS; ++attempt) {
        if (!repeat_begin(link, repeats)) return -1;
        int r = link_send_packet(link, SELECT_TYPE, &code, 1);
        if (r == ACK) return repeat_answered(link, repeats);
        if (r == -2) break;
        repeat_failed(link, repeats);
    }
    return -1;
}

int link_set_address(ProgrammerLink& link, uint32_t address) {
    link.address_counter = address;
    const uint8_t payload[3] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address >> 16)};
    if (!settle(link)) return -1;
    Repeats repeats;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (!repeat_begin(link, repeats)) return -1;
        int r = link_send_packet(link, SET_ADDRESS, payload, 3);
        if (r == ACK) return repeat_answered(link, repeats);
        if (r == -2) return -1;
        repeat_failed(link, repeats);
    }
    // The attempts go out within a few ticks; a programmer that is only late
    // answers one of them yet, and any of their ACKs will do. Without this a
    // late SET_ADDRESS ends the transfer that it was to recover.
    if (link_received_count(link) == repeats.heard &&
        link_wait_reply(link, static_cast<int>(LATE_LIMIT_US / TICK_US) + 1) == ACK)
        return repeat_answered(link, repeats);
    return -1;
}

int link_read_block(ProgrammerLink& link, uint8_t* destination, int n) {
    if (n < 1 || n > 256) return -1;
    const uint8_t length = static_cast<uint8_t>(n & 0xFF); // 256 goes as 0
    if (!settle(link)) return -1;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int r = data_exchange(link, READ_BLOCK, &length, 1, destination, n);
        if (r == 0) {
            link.address_counter += static_cast<uint32_t>(n);
            return 0;
        }
        // The programmer may have moved on by this block or not: put it back
        // where the block starts, once nothing of the failed attempt can come.
        if (!before_retry(link, r) || link_set_address(link, link.address_counter) == -1) return -1;
    }
    return -1;
}

int link_write_block(ProgrammerLink& link, const uint8_t* source, int n) {
    if (n < 1 || n > 64) return -1;
    uint8_t payload[PACKET_PAYLOAD_MAX];
    payload[0] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) payload[i + 1] = source[i];
    if (!settle(link)) return -1;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int sent = link_send_packet(link, WRITE_BLOCK, payload, n + 1);
        if (sent == ACK) {
            int r = link_wait_reply(link, link.programming_run ? WRITE_RUN_TICKS : WRITE_TICKS);
            if ((r == WRITTEN || r == CANT_WRITE || r == NOT_CLEAR) && answer_stands(link)) {
                if (r != WRITTEN) return r; // final answers
                link.address_counter += static_cast<uint32_t>(n);
                return 0;
            }
        }
        if (!before_retry(link, sent) || link_set_address(link, link.address_counter) == -1)
            return -1;
    }
    return -1;
}

int link_blank_check(ProgrammerLink& link) {
    int sent = 0;
    if (!settle(link)) return -1;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (attempt > 0 && !before_retry(link, sent)) return -1;
        sent = link_send_packet(link, BLANK_CHECK, nullptr, 0);
        if (sent == ACK) {
            int r = link_wait_reply(link, BLANK_CHECK_TICKS);
            if ((r == BLANK || r == NOT_BLANK) && answer_stands(link)) return r == BLANK ? 0 : 1;
        }
        if (sent != -2) gave_up(link);
    }
    return -1;
}

int link_query_version(ProgrammerLink& link, uint8_t* destination, int n) {
    if (n < 1 || n > 256) return -1;
    const uint8_t length = static_cast<uint8_t>(n & 0xFF);
    if (!settle(link)) return -1;
    Repeats repeats;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (!repeat_begin(link, repeats)) return -1;
        int r = data_exchange(link, VERSION, &length, 1, destination, n, false);
        if (r == 0) return repeat_answered(link, repeats);
        if (r == -2) break;
        repeat_failed(link, repeats);
    }
    return -1;
}

int link_test_vector(ProgrammerLink& link, const char* vector, char* response, int n,
                     uint8_t flags) {
    if (n < 0 || n > 42) return -1;
    uint8_t payload[44];
    payload[0] = flags;
    payload[1] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) payload[i + 2] = static_cast<uint8_t>(vector[i]);
    uint8_t answer[42];
    int r = 0;
    if (!settle(link)) return -1;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (attempt > 0 && !before_retry(link, r)) return -1;
        r = data_exchange(link, TEST_VECTOR, payload, n + 2, answer, n);
        if (r == 0) {
            for (int i = 0; i < n; ++i) response[i] = static_cast<char>(answer[i]);
            return 0;
        }
    }
    return -1;
}
