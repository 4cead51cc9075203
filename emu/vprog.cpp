#include "emu/vprog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "devices/devices.h"

namespace {

// Codes whose chips are not plain EPROMs; every other code takes its kind
// from the class of its types.
struct CodeKind {
    uint8_t code;
    ChipKind kind;
};

// clang-format off
constexpr CodeKind code_kinds[] = {
//   code kind
    {41, ChipKind::eeprom},   // 28c128
    {42, ChipKind::eeprom},   // 28c256
    {43, ChipKind::eeprom},   // 28c010
    {44, ChipKind::eeprom},   // 28c020
    {45, ChipKind::eeprom},   // 28c040
    {46, ChipKind::eeprom},   // 28c1024
    {87, ChipKind::eeprom},   // 2864A
    {57, ChipKind::mask_rom}, // 8048, 8049, 8050
    {78, ChipKind::ram},      // 537ru10
    {79, ChipKind::ram},      // 537ru17
};
// clang-format on

// Flash blocks blanked by the block erase values written at the chip size.
struct EraseBlock {
    uint8_t code;
    uint32_t special_address;
    uint8_t value;
    uint32_t first;
    uint32_t end; // one past the block
};

// clang-format off
constexpr EraseBlock erase_blocks[] = {
//   code special   value first     end
    {81, 0x20000,  0x01, 0x00000, 0x20000}, // 28f001bx-t: all of the array
    {81, 0x20000,  0x02, 0x1E000, 0x20000}, //   boot block
    {81, 0x20000,  0x04, 0x1D000, 0x1E000}, //   first parameter block
    {81, 0x20000,  0x08, 0x1C000, 0x1D000}, //   second parameter block
    {81, 0x20000,  0x10, 0x00000, 0x1C000}, //   first main block
    {82, 0x20000,  0x01, 0x00000, 0x20000}, // 28f001bx-b: all of the array
    {82, 0x20000,  0x02, 0x00000, 0x02000}, //   boot block
    {82, 0x20000,  0x04, 0x02000, 0x03000}, //   first parameter block
    {82, 0x20000,  0x08, 0x03000, 0x04000}, //   second parameter block
    {82, 0x20000,  0x10, 0x04000, 0x20000}, //   first main block
    {86, 0x80000,  0x01, 0x00000, 0x80000}, // 28f400bx-bl (bottom boot): all
    {86, 0x80000,  0x02, 0x00000, 0x04000}, //   boot block
    {86, 0x80000,  0x04, 0x04000, 0x06000}, //   first parameter block
    {86, 0x80000,  0x08, 0x06000, 0x08000}, //   second parameter block
    {86, 0x80000,  0x10, 0x08000, 0x20000}, //   first main block
};
// clang-format on

// Security fuse writes of the PLD types: pairs at these chip addresses.
struct PldFuse {
    uint8_t code;
    uint32_t address;
    uint8_t bytes; // length of the write
    bool last;     // the write that completes the secret bit
};

// clang-format off
constexpr PldFuse pld_fuses[] = {
//   code address bytes last
    {61, 0x0480, 2, false}, // 85c220
    {61, 0x0482, 2, true},
    {62, 0x0FD0, 2, false}, // 85c060
    {62, 0x0F50, 2, true},
    {63, 0x1F90, 2, false}, // 85c090
    {63, 0x1E90, 2, true},
    {64, 0x0480, 2, false}, // 85c224
    {64, 0x0482, 2, true},
    {65, 0x1CB0, 4, true},  // 85c22v10
    {66, 0x0824, 2, true},  // 5ac312
};
// clang-format on

constexpr char identification_text[] = "Virtual VP-1  v1.0"; // offset 29 is shown as a blank

ChipKind kind_of_code(int code) {
    for (const CodeKind& k : code_kinds)
        if (k.code == code) return k.kind;
    for (int i = 0; i < device_count; ++i) {
        if (device_type(i).programmer_code != code) continue;
        switch (device_class(i)) {
        case DeviceClass::pld: return ChipKind::pld;
        case DeviceClass::fpla: return ChipKind::fpla;
        case DeviceClass::pal: return ChipKind::pal;
        case DeviceClass::memory: return ChipKind::eprom;
        }
    }
    return ChipKind::eprom;
}

std::string hex(uint32_t v, int digits) {
    char text[16];
    snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

void queue_bytes(VirtualProgrammer& vp, const uint8_t* bytes, int n, int64_t due) {
    for (int i = 0; i < n; ++i) vp.output.push_back({bytes[i], due});
}

// The faults that hit this packet; counts it against every matching rule.
struct ActiveFaults {
    bool silent = false, corrupt = false, garbage = false, broken = false, dead = false;
    bool not_done = false;
    int ack_code = ACK;
    int delay_ms = 0; // the whole answer
    int late_ms = 0;  // the answer after the ACK
};

ActiveFaults match_faults(VirtualProgrammer& vp, uint8_t command) {
    ActiveFaults a;
    for (VprogFault& f : vp.faults) {
        if (f.command >= 0 && f.command != command) continue;
        ++f.seen;
        if (f.seen <= f.skip) continue;
        if (f.count >= 0 && f.seen > f.skip + f.count) continue;
        switch (f.kind) {
        case FaultKind::silent: a.silent = true; break;
        case FaultKind::corrupt_checksum: a.corrupt = true; break;
        case FaultKind::garbage: a.garbage = true; break;
        case FaultKind::broken_escape: a.broken = true; break;
        case FaultKind::delay: a.delay_ms = std::max(a.delay_ms, f.delay_ms); break;
        case FaultKind::late_answer: a.late_ms = std::max(a.late_ms, f.delay_ms); break;
        case FaultKind::dead: a.dead = true; break;
        case FaultKind::wrong_code: a.ack_code = f.code; break;
        case FaultKind::not_done: a.not_done = true; break;
        }
    }
    return a;
}

// Answer to a packet: reply codes, or a data frame after DATA.
struct Answer {
    int code = -1; // second reply code after ACK, -1 for none
    std::vector<uint8_t> data;
    bool has_data = false;
};

bool fpla_link_byte(uint32_t address) {
    return (address >= 512 && address < 560) || address == 1024;
}

// Which chip addresses a fuse-map chip has; the rest refuse a write.
bool fuse_address(const VprogChip& chip, uint32_t a) {
    if (chip.kind == ChipKind::pal) return a < 128 || (a >= 256 && a < 384);
    return a < 96 || (a >= 256 && a < 352) || fpla_link_byte(a);
}

// A blown fuse cannot come back: a PAL word and an FPLA AND word only gain
// bits, an FPLA OR or polarity byte only loses them.
void fuse_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n, Answer& answer,
                std::string& note) {
    for (int i = 0; i < n; ++i) {
        const uint32_t a = address + static_cast<uint32_t>(i);
        if (!fuse_address(chip, a)) {
            answer.code = CANT_WRITE;
            note = "no fuses at " + hex(a, 5);
            return;
        }
        const uint8_t old = chip.data[a], v = bytes[i];
        const bool links = chip.kind == ChipKind::fpla && fpla_link_byte(a);
        const uint8_t back =
            links ? static_cast<uint8_t>(v & ~old) : static_cast<uint8_t>(old & ~v);
        if (back) {
            answer.code = NOT_CLEAR;
            note = "NOT_CLEAR at " + hex(a, 5);
            return;
        }
    }
    std::memcpy(chip.data.data() + address, bytes, static_cast<size_t>(n));
    answer.code = WRITTEN;
}

void blank_range(VprogChip& chip, uint32_t first, uint32_t end) {
    end = std::min<uint32_t>(end, chip.size);
    for (uint32_t a = first; a < end; ++a) chip.data[a] = chip.blank;
}

// Writes at and behind the chip size that select a special function; true when
// the write was one (its answer is in answer).
bool special_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n, Answer& answer,
                   std::string& note) {
    for (int i = 0; i < device_count; ++i) {
        const DeviceType& t = device_type(i);
        if (t.programmer_code != chip.code || device_class(i) == DeviceClass::pld) continue;
        uint8_t caps = t.capabilities & ~CAP_LARGE;
        if (caps == 0) continue;
        if ((caps & CAP_SECURITY_BLOCK) && address == t.size + 1 && n == 64) {
            std::memcpy(chip.encryption, bytes, 64);
            chip.encryption_written = true;
            note = "encryption array:";
            for (int k = 0; k < 64; ++k) note += " " + hex(bytes[k], 2).substr(2);
            answer.code = WRITTEN;
            return true;
        }
        if (address != t.size || n != 1) continue;
        uint8_t v = bytes[0];
        answer.code = WRITTEN;
        if (caps & CAP_BLOCK_ERASE) {
            for (const EraseBlock& b : erase_blocks) {
                if (b.code != chip.code || b.special_address != address || b.value != v) continue;
                blank_range(chip, b.first, b.end);
                note =
                    "block erase " + hex(v, 2) + ": " + hex(b.first, 5) + "-" + hex(b.end - 1, 5);
                return true;
            }
            note = "block erase with unknown value " + hex(v, 2);
            answer.code = CANT_WRITE;
            return true;
        }
        if (caps & CAP_SECURITY_BLOCK) {
            if (v == 0x01 || v == 0x02 || v == 0x04) {
                chip.lock_bits |= v;
                note = "lock bit " + std::to_string(v == 4 ? 3 : v);
            } else {
                note = "unknown security value " + hex(v, 2);
                answer.code = CANT_WRITE;
            }
            return true;
        }
        if (v != 0xFF) {
            note = "unknown special value " + hex(v, 2);
            answer.code = CANT_WRITE;
            return true;
        }
        if (caps & CAP_ERASE) {
            blank_range(chip, 0, chip.size);
            note = "erase";
        } else if (caps & CAP_SECRET_BIT) {
            chip.secret_bit = true;
            note = "secret bit";
        } else if (caps & CAP_POWER_OFF) {
            chip.powered_off = true;
            note = "power off";
        }
        return true;
    }
    return false;
}

// PLD programming: data and mask pairs at doubled chip addresses.
void pld_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n, Answer& answer,
               std::string& note) {
    for (const PldFuse& f : pld_fuses) {
        if (f.code != chip.code || f.address != address || f.bytes != n) continue;
        note = "security fuse at " + hex(address, 4);
        if (f.last) {
            // These EPLDs have no erase command of their own: the secret-bit
            // write is the special function that clears the array, as the
            // erase of a real part takes the security fuse with the array.
            std::fill(chip.data.begin(), chip.data.end(), 0);
            std::fill(chip.mask.begin(), chip.mask.end(), 0);
            chip.secret_bit = true;
            note += ": secret bit";
        }
        answer.code = WRITTEN;
        return;
    }
    if ((address & 1) || (n & 1) || address / 2 + static_cast<uint32_t>(n / 2) > chip.size) {
        answer.code = CANT_WRITE;
        note = "pair write outside the chip at " + hex(address, 5);
        return;
    }
    uint32_t cell = address / 2;
    for (int i = 0; i < n; i += 2) {
        uint8_t d = bytes[i], m = bytes[i + 1], old = chip.data[cell + i / 2];
        // Unprogrammed bits are 0: a bit set on the chip can't come back.
        if (old & m & static_cast<uint8_t>(~d)) {
            answer.code = NOT_CLEAR;
            note = "NOT_CLEAR at pair " + hex(cell + i / 2, 4);
            return;
        }
    }
    for (int i = 0; i < n; i += 2) {
        chip.data[cell + i / 2] |= bytes[i] & bytes[i + 1];
        chip.mask[cell + i / 2] |= bytes[i + 1];
    }
    answer.code = WRITTEN;
}

void memory_write(VprogChip& chip, uint32_t address, const uint8_t* bytes, int n, Answer& answer,
                  std::string& note) {
    if (chip.kind == ChipKind::mask_rom) {
        answer.code = CANT_WRITE;
        note = "mask ROM";
        return;
    }
    if (static_cast<uint64_t>(address) + static_cast<uint64_t>(n) > chip.size) {
        answer.code = CANT_WRITE;
        note = "write behind the chip at " + hex(address, 5);
        return;
    }
    if (chip.kind == ChipKind::pal || chip.kind == ChipKind::fpla) {
        fuse_write(chip, address, bytes, n, answer, note);
        return;
    }
    if (chip.kind == ChipKind::eprom) {
        for (int i = 0; i < n; ++i) {
            uint8_t old = chip.data[address + i], v = bytes[i];
            // Programming only moves bits away from the blank state.
            uint8_t back = chip.blank == 0xFF ? static_cast<uint8_t>(v & ~old)
                                              : static_cast<uint8_t>(old & ~v);
            if (back) {
                answer.code = NOT_CLEAR;
                note = "NOT_CLEAR at " + hex(address + i, 5);
                return;
            }
        }
    }
    std::memcpy(chip.data.data() + address, bytes, n);
    answer.code = WRITTEN;
}

// The PAL or FPLA type in the socket of the code, or -1 for another code.
int logic_type(const VirtualProgrammer& vp, int code) {
    int first = -1;
    for (int i = first_fpla; i < first_pld; ++i)
        if (device_type(i).programmer_code == code) {
            first = i;
            break;
        }
    if (first < 0) return -1;
    const int s = vp.socket_type;
    if (s >= first_fpla && s < first_pld && device_type(s).programmer_code == code &&
        device_class(s) == device_class(first))
        return s;
    return first;
}

// The AND, OR and polarity planes as the host's transfers put them on the
// chip: PAL upper words (odd fuses) at 0, lower words (even fuses) at 256;
// FPLA AND words likewise, OR bytes at 512, the polarity byte at 1024.
LogicPlanes logic_planes(const VprogChip& chip, LogicDevice device) {
    LogicPlanes planes;
    planes.device = device;
    const uint8_t* d = chip.data.data();
    const bool pal = chip.kind == ChipKind::pal;
    const int terms = pal ? 64 : 48;
    for (int t = 0; t < terms; ++t) {
        planes.complement_blown[t] = static_cast<uint16_t>(d[2 * t] | d[2 * t + 1] << 8);
        planes.true_blown[t] = static_cast<uint16_t>(d[256 + 2 * t] | d[257 + 2 * t] << 8);
        if (!pal) planes.or_links[t] = d[512 + t];
    }
    if (!pal) planes.polarity = d[1024];
    return planes;
}

void test_vector(VirtualProgrammer& vp, const uint8_t* pl, Answer& answer, std::string& note) {
    const int n = pl[1];
    answer.has_data = true;
    answer.data.assign(pl + 2, pl + 2 + n);
    note = "flags " + std::to_string(pl[0]);
    LogicDevice device;
    // Other chips are not simulated: every pin answers what it was given.
    if (!vprog_logic_device(vp, vp.code, &device)) return;
    const int type = logic_type(vp, vp.code);
    const LogicPlanes planes = logic_planes(vprog_chip(vp, vp.code), device);
    char sent[42], got[42];
    std::memcpy(sent, pl + 2, static_cast<size_t>(n));
    logic_apply(planes, vp.logic, pl[0], sent, n, got);
    std::memcpy(answer.data.data(), got, static_cast<size_t>(n));
    note += std::string(" on ") + device_type(type).name + ": ";
    // The log stays one line of text whatever bytes the host sent.
    for (int k = 0; k < n; ++k) note += got[k] >= ' ' && got[k] <= '~' ? got[k] : '?';
}

Answer execute(VirtualProgrammer& vp, const PacketParser& p, std::string& note) {
    Answer answer;
    const uint8_t* pl = p.payload;
    // Any other command ends a test: the next vector powers the chip up again.
    if (p.command != TEST_VECTOR) logic_power_down(vp.logic);
    switch (p.command) {
    case SELECT_TYPE:
        if (vp.socket_follows) vp.socket_type = vp.socket_follows->load();
        vp.code = pl[0];
        note = "code " + std::to_string(pl[0]);
        vprog_chip(vp, vp.code);
        break;
    case SET_ADDRESS:
        vp.address = pl[0] | (pl[1] << 8) | (pl[2] << 16);
        note = hex(vp.address, 6);
        break;
    case READ_BLOCK: {
        int n = pl[0] == 0 ? 256 : pl[0];
        VprogChip& chip = vprog_chip(vp, vp.code);
        answer.has_data = true;
        answer.data.resize(n);
        for (int i = 0; i < n; ++i) {
            uint32_t a = vp.address + i;
            answer.data[i] = a < chip.size ? chip.data[a] : vprog_blank_at(chip, a);
        }
        note = hex(vp.address, 6) + " +" + std::to_string(n);
        vp.address += n;
        break;
    }
    case WRITE_BLOCK: {
        int n = pl[0];
        VprogChip& chip = vprog_chip(vp, vp.code);
        if (vp.code == 0) {
            answer.code = CANT_WRITE;
            note = "no type selected";
        } else if (chip.kind == ChipKind::pld) {
            pld_write(chip, vp.address, pl + 1, n, answer, note);
        } else if (!special_write(chip, vp.address, pl + 1, n, answer, note)) {
            memory_write(chip, vp.address, pl + 1, n, answer, note);
        }
        if (answer.code == WRITTEN) {
            vp.dirty = true;
            if (note.empty()) note = hex(vp.address, 6) + " +" + std::to_string(n);
            vp.address += n;
        }
        break;
    }
    case BLANK_CHECK: {
        VprogChip& chip = vprog_chip(vp, vp.code);
        bool blank = true;
        for (uint32_t a = 0; a < chip.size; ++a)
            if (chip.data[a] != vprog_blank_at(chip, a)) blank = false;
        answer.code = blank ? BLANK : NOT_BLANK;
        note = blank ? "blank" : "not blank";
        break;
    }
    case VERSION: {
        int n = pl[0] == 0 ? 256 : pl[0];
        answer.has_data = true;
        answer.data.assign(n, 0);
        for (int i = 0; i < n && i < 40; ++i) answer.data[i] = vp.identification[i];
        break;
    }
    case TEST_VECTOR: test_vector(vp, pl, answer, note); break;
    default: break;
    }
    return answer;
}

void log_packet(VirtualProgrammer& vp, VprogPacket&& packet) {
    if (vp.log_file) {
        std::string line = vprog_format_packet(packet);
        fprintf(vp.log_file, "%s\n", line.c_str());
        fflush(vp.log_file);
    }
    if (vp.keep_log) vp.log.push_back(std::move(packet));
}

uint32_t next_random(uint32_t& seed) {
    seed = seed * 1103515245 + 12345;
    return seed >> 8;
}

// The soak's random lateness, on top of the faults.
void add_lateness(VirtualProgrammer& vp, bool second_answer, ActiveFaults& faults) {
    VprogLateness& l = vp.late;
    if (l.percent <= 0 || static_cast<int>(next_random(l.seed) % 100) >= l.percent) return;
    int span = std::max(0, l.max_ms - l.min_ms) + 1;
    int ms = l.min_ms + static_cast<int>(next_random(l.seed) % static_cast<uint32_t>(span));
    if (second_answer && next_random(l.seed) % 2)
        faults.late_ms = std::max(faults.late_ms, ms);
    else
        faults.delay_ms = std::max(faults.delay_ms, ms);
}

void handle_packet(VirtualProgrammer& vp, ParseResult result, int64_t now_ms) {
    const PacketParser& p = vp.parser;
    VprogPacket packet;
    packet.command = p.command;
    packet.payload.assign(p.payload, p.payload + p.length);
    packet.checksum = p.checksum;
    packet.address = vp.address;
    packet.checksum_ok = result == ParseResult::good;
    if (result != ParseResult::good) {
        packet.note = "ignored: bad checksum";
        log_packet(vp, std::move(packet));
        return;
    }
    ActiveFaults faults = match_faults(vp, p.command);
    if (faults.dead) vp.dead = true;
    // Its ACK would tell a lie: the only way to leave it undone is silence.
    if (faults.not_done && (p.command == SELECT_TYPE || p.command == SET_ADDRESS))
        faults.silent = true;
    if (vp.dead || faults.silent) {
        packet.note = vp.dead ? "ignored: playing dead" : "ignored: silent";
        log_packet(vp, std::move(packet));
        return;
    }
    std::string note;
    Answer answer = faults.not_done ? Answer{} : execute(vp, p, note);
    if (faults.not_done) note = "not done";
    add_lateness(vp, answer.has_data || answer.code >= 0, faults);
    int64_t due = now_ms + faults.delay_ms;
    int64_t second_due = due + faults.late_ms;
    if (faults.garbage) {
        static constexpr uint8_t noise[] = {0x55, 0xAA, 0x41};
        queue_bytes(vp, noise, 3, due);
    }
    const uint8_t ack[] = {FRAME_START, static_cast<uint8_t>(faults.ack_code)};
    queue_bytes(vp, ack, 2, due);
    if (answer.has_data) {
        std::vector<uint8_t> frame(2 * answer.data.size() + 6);
        int k = link_encode_data_frame(frame.data(), answer.data.data(),
                                       static_cast<int>(answer.data.size()));
        frame.resize(k);
        if (faults.corrupt) {
            uint32_t sum = FRAME_START + DATA;
            for (uint8_t b : answer.data) sum += b;
            uint8_t good = link_checksum(sum);
            frame.resize(k - (good == FRAME_START ? 2 : 1));
            // Off by one, and never 03, so the frame keeps its shape.
            frame.push_back(good == 0x02 ? 0x04 : static_cast<uint8_t>(good + 1));
        }
        if (faults.broken) frame.insert(frame.begin() + 2, {FRAME_START, 0x41});
        queue_bytes(vp, frame.data(), static_cast<int>(frame.size()), second_due);
    } else if (answer.code >= 0) {
        const uint8_t reply[] = {FRAME_START, static_cast<uint8_t>(answer.code)};
        queue_bytes(vp, reply, 2, second_due);
    }
    packet.answered = true;
    packet.note = note;
    if (faults.corrupt) packet.note += " [corrupt checksum]";
    if (faults.garbage) packet.note += " [garbage]";
    if (faults.broken) packet.note += " [broken escape]";
    if (faults.delay_ms) packet.note += " [delay " + std::to_string(faults.delay_ms) + " ms]";
    if (faults.late_ms) packet.note += " [answer " + std::to_string(faults.late_ms) + " ms late]";
    if (faults.ack_code != ACK) packet.note += " [ACK as " + hex(faults.ack_code, 2) + "]";
    log_packet(vp, std::move(packet));
}

int64_t line_byte_us(const VirtualProgrammer& vp) {
    return vp.line_baud ? 11LL * 1000000 / vp.line_baud : 0;
}

int line_send_all(void* context, const uint8_t* bytes, int n) {
    auto& vp = *static_cast<VirtualProgrammer*>(context);
    const int64_t byte_us = line_byte_us(vp);
    const int64_t now = link_now_us();
    for (int i = 0; i < n; ++i) {
        // A byte is the programmer's once its stop bit is through.
        vp.line_in_free_us = std::max(now, vp.line_in_free_us) + byte_us;
        vprog_feed(vp, bytes[i], (vp.line_in_free_us + 999) / 1000);
    }
    // The send ends when the packet has left the line, as the port's does.
    link_clock_advance(vp.line_in_free_us);
    return 0;
}

int line_send(void* context, uint8_t byte) { return line_send_all(context, &byte, 1); }

// When the next answer byte is through to the host.
int64_t front_arrival_us(const VirtualProgrammer& vp) {
    return std::max(vp.output.front().due_ms * 1000, vp.line_out_free_us) + line_byte_us(vp);
}

int take_front(VirtualProgrammer& vp, int64_t arrival_us) {
    vp.line_out_free_us = arrival_us;
    int b = vp.output.front().value;
    vp.output.pop_front();
    return b;
}

int line_receive(void* context, int64_t deadline_ms) {
    auto& vp = *static_cast<VirtualProgrammer*>(context);
    if (!vp.output.empty()) {
        int64_t at = front_arrival_us(vp);
        if (at <= deadline_ms * 1000) {
            link_clock_advance(at);
            return take_front(vp, at);
        }
    }
    link_clock_advance(deadline_ms * 1000);
    return -1;
}

int line_ready(void* context) {
    auto& vp = *static_cast<VirtualProgrammer*>(context);
    if (vp.output.empty()) return -1;
    int64_t at = front_arrival_us(vp);
    return at <= link_now_us() ? take_front(vp, at) : -1;
}

} // namespace

bool vprog_logic_device(const VirtualProgrammer& vp, int code, LogicDevice* device) {
    const int type = logic_type(vp, code);
    if (type < 0) return false;
    static_assert(first_pal - first_fpla == 2 && first_pld - first_pal == 4);
    const int k = type - first_fpla; // the two FPLA types, then the four PAL types
    // The 556rt1 is the 82S101 (open collectors), the 556rt2 the 82S100.
    *device = k == 0   ? LogicDevice::fpla82s101
              : k == 1 ? LogicDevice::fpla82s100
                       : static_cast<LogicDevice>(type - first_pal);
    return true;
}

int vprog_find_type(const char* text) {
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long index = std::strtol(text, &end, 10);
    if (std::isdigit(static_cast<unsigned char>(text[0])) && *end == 0)
        return index >= 0 && index < device_count ? static_cast<int>(index) : -1;
    for (int i = 0; i < device_count; ++i) {
        const char* name = device_type(i).name;
        size_t k = 0;
        for (; name[k] && text[k]; ++k) {
            const char want = name[k] == ' ' ? '_' : static_cast<char>(std::tolower(name[k]));
            if (static_cast<char>(std::tolower(static_cast<unsigned char>(text[k]))) != want) break;
        }
        if (!name[k] && !text[k]) return i;
    }
    return -1;
}

void vprog_reset(VirtualProgrammer& vp) {
    vp.parser = PacketParser{};
    vp.chips.clear();
    vp.code = 0;
    vp.address = 0;
    std::memset(vp.identification, 0, sizeof vp.identification);
    std::memcpy(vp.identification, "TAVOX-VPROG 1.0", 15);
    std::memcpy(vp.identification + 16, identification_text, sizeof identification_text - 1);
    vp.faults.clear();
    vp.late = VprogLateness{};
    vp.dead = false;
    vp.log.clear();
    vp.output.clear();
    vp.dirty = false;
    vp.socket_type = -1;
    vp.socket_follows = nullptr;
    vp.logic = LogicState{};
    vp.line_baud = 0;
    vp.line_in_free_us = vp.line_out_free_us = 0;
}

void vprog_feed(VirtualProgrammer& vp, uint8_t byte, int64_t now_ms) {
    const uint8_t before = vp.parser.command; // a cut-short packet is logged as what it was
    ParseResult r = link_parse_byte(vp.parser, byte);
    switch (r) {
    case ParseResult::none: return;
    case ParseResult::good:
    case ParseResult::bad_checksum: handle_packet(vp, r, now_ms); return;
    case ParseResult::unknown_command:
    case ParseResult::broken: {
        VprogPacket packet;
        packet.command = r == ParseResult::broken ? before : vp.parser.command;
        packet.note = r == ParseResult::broken ? "dropped: cut short by a new start byte"
                                               : "ignored: unknown command or length";
        log_packet(vp, std::move(packet));
        return;
    }
    }
}

const SerialLine* vprog_line(VirtualProgrammer& vp) {
    vp.line = SerialLine{&vp, line_send, line_receive, line_ready, line_send_all};
    return &vp.line;
}

void vprog_attach(VirtualProgrammer& vp) {
    vprog_reset(vp);
    link_attach(vprog_line(vp));
    link_simulate_clock();
}

VprogChip& vprog_chip(VirtualProgrammer& vp, int code) {
    auto it = vp.chips.find(code);
    if (it != vp.chips.end()) return it->second;
    VprogChip chip;
    chip.code = static_cast<uint8_t>(code);
    chip.kind = kind_of_code(code);
    bool first = true;
    for (int i = 0; i < device_count; ++i) {
        const DeviceType& t = device_type(i);
        if (t.programmer_code != code) continue;
        if (first) chip.blank = t.blank;
        first = false;
        chip.size = std::max(chip.size, t.size);
    }
    // The FPLA polarity byte sits at 1024, behind the size the table gives.
    if (chip.kind == ChipKind::fpla) chip.size = 1025;
    chip.data.resize(chip.size);
    for (uint32_t a = 0; a < chip.size; ++a) chip.data[a] = vprog_blank_at(chip, a);
    if (chip.kind == ChipKind::pld) chip.mask.assign(chip.size, 0);
    return vp.chips.emplace(code, std::move(chip)).first->second;
}

uint8_t vprog_blank_at(const VprogChip& chip, uint32_t address) {
    return chip.kind == ChipKind::fpla && fpla_link_byte(address) ? 0xFF : chip.blank;
}

VprogChip& vprog_chip_of_type(VirtualProgrammer& vp, int type_index) {
    return vprog_chip(vp, device_type(type_index).programmer_code);
}

void vprog_fill(VirtualProgrammer& vp, int code, uint8_t value) {
    VprogChip& chip = vprog_chip(vp, code);
    std::fill(chip.data.begin(), chip.data.end(), value);
}

void vprog_write(VirtualProgrammer& vp, int code, uint32_t address, const uint8_t* bytes,
                 uint32_t n) {
    VprogChip& chip = vprog_chip(vp, code);
    for (uint32_t i = 0; i < n && address + i < chip.size; ++i) chip.data[address + i] = bytes[i];
}

void vprog_read(VirtualProgrammer& vp, int code, uint32_t address, uint8_t* bytes, uint32_t n) {
    VprogChip& chip = vprog_chip(vp, code);
    for (uint32_t i = 0; i < n; ++i)
        bytes[i] =
            address + i < chip.size ? chip.data[address + i] : vprog_blank_at(chip, address + i);
}

void vprog_add_fault(VirtualProgrammer& vp, FaultKind kind, int command, int skip, int count,
                     int delay_ms) {
    VprogFault f;
    f.kind = kind;
    f.command = command;
    f.skip = skip;
    f.count = count;
    f.delay_ms = delay_ms;
    vp.faults.push_back(f);
}

void vprog_silence(VirtualProgrammer& vp, int command, int skip, int count) {
    vprog_add_fault(vp, FaultKind::silent, command, skip, count);
}

std::vector<uint8_t> vprog_commands(const VirtualProgrammer& vp) {
    std::vector<uint8_t> commands;
    for (const VprogPacket& p : vp.log) commands.push_back(p.command);
    return commands;
}

const char* vprog_command_name(uint8_t command) {
    switch (command) {
    case SELECT_TYPE: return "SELECT_TYPE";
    case SET_ADDRESS: return "SET_ADDRESS";
    case TEST_VECTOR: return "TEST_VECTOR";
    case READ_BLOCK: return "READ_BLOCK";
    case WRITE_BLOCK: return "WRITE_BLOCK";
    case BLANK_CHECK: return "BLANK_CHECK";
    case VERSION: return "VERSION";
    default: return "?";
    }
}

std::string vprog_format_packet(const VprogPacket& packet) {
    std::string line = vprog_command_name(packet.command);
    line += " (" + hex(packet.command, 2) + ")";
    line += " payload:";
    for (uint8_t b : packet.payload) line += " " + hex(b, 2).substr(2);
    line += packet.checksum_ok ? " checksum ok" : " checksum BAD";
    line += packet.answered ? "" : " (no answer)";
    if (!packet.note.empty()) line += " " + packet.note;
    return line;
}

namespace {

constexpr char chip_magic[] = "TAVOX-EMU-CHIPS 1\n";

void put32(FILE* f, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    fwrite(b, 1, 4, f);
}

bool get32(FILE* f, uint32_t& v) {
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4) return false;
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

} // namespace

int vprog_save(const VirtualProgrammer& vp, const char* path) {
    std::string temp = std::string(path) + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) return -1;
    fwrite(chip_magic, 1, sizeof chip_magic - 1, f);
    for (const auto& [code, chip] : vp.chips) {
        uint8_t head[4] = {chip.code,
                           static_cast<uint8_t>(chip.secret_bit | (chip.encryption_written << 1) |
                                                (chip.powered_off << 2)),
                           chip.lock_bits, 0};
        fwrite(head, 1, 4, f);
        put32(f, chip.size);
        fwrite(chip.encryption, 1, 64, f);
        fwrite(chip.data.data(), 1, chip.data.size(), f);
        if (chip.kind == ChipKind::pld) fwrite(chip.mask.data(), 1, chip.mask.size(), f);
    }
    bool ok = !ferror(f);
    ok = fclose(f) == 0 && ok;
    // Replace the old file only once the new one is complete.
    if (!ok || rename(temp.c_str(), path) != 0) {
        remove(temp.c_str());
        return -1;
    }
    return 0;
}

int vprog_load(VirtualProgrammer& vp, const char* path, std::string* reason) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0; // nothing in the socket yet
    char magic[sizeof chip_magic - 1];
    auto fail = [&](const char* why) {
        if (reason) *reason = std::string(path) + ": " + why;
        fclose(f);
        return -1;
    };
    if (fread(magic, 1, sizeof magic, f) != sizeof magic ||
        std::memcmp(magic, chip_magic, sizeof magic) != 0)
        return fail("not a chip file of the virtual programmer");
    std::map<int, VprogChip> loaded;
    for (;;) {
        uint8_t head[4];
        size_t got = fread(head, 1, 4, f);
        if (got == 0) break;
        uint32_t size = 0;
        if (got != 4 || !get32(f, size)) return fail("file is cut short");
        VirtualProgrammer model;
        VprogChip& chip = vprog_chip(model, head[0]);
        if (chip.size != size) return fail("chip size does not match its programmer code");
        chip.secret_bit = head[1] & 1;
        chip.encryption_written = head[1] & 2;
        chip.powered_off = head[1] & 4;
        chip.lock_bits = head[2] & 0x07;
        if (fread(chip.encryption, 1, 64, f) != 64 || fread(chip.data.data(), 1, size, f) != size)
            return fail("file is cut short");
        if (chip.kind == ChipKind::pld && fread(chip.mask.data(), 1, size, f) != size)
            return fail("file is cut short");
        loaded[head[0]] = std::move(chip);
    }
    fclose(f);
    for (auto& [code, chip] : loaded) vp.chips[code] = std::move(chip);
    return 0;
}
