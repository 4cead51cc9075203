// The virtual programmer's packet dispatch: each packet that comes whole is
// carried out on the selected chip and answered, and logged.
#include <cstdio>
#include <cstring>

#include "devices/devices.h"
#include "emu/vprog.h"
#include "emu/vprog_impl.h"

using namespace vprog_impl;

namespace {

constexpr char identification_text[] = "Virtual VP-1  v1.0"; // offset 29 is shown as a blank

// A PAL or FPLA whose secret bit is written hides its fuses: every read and
// blank check sees the blank pattern, while its logic works on.
bool fuses_hidden(const VprogChip& chip) {
    return chip.secret_bit && (chip.kind == ChipKind::pal || chip.kind == ChipKind::fpla);
}

void test_vector(VirtualProgrammer& vp, const uint8_t* pl, PacketAnswer& answer,
                 std::string& note) {
    const int n = pl[1];
    answer.has_data = true;
    answer.data.assign(pl + 2, pl + 2 + n);
    note = "flags " + std::to_string(pl[0]);
    LogicDevice device;
    // Other chips are not simulated: every pin answers what it was given.
    if (!vprog_logic_device(vp, vp.code, &device)) return;
    const int type = logic_type(vp, vp.code);
    const LogicPlanes planes = logic_planes_of_chip(vprog_chip(vp, vp.code).data.data(), device);
    char sent[42], got[42];
    std::memcpy(sent, pl + 2, static_cast<size_t>(n));
    logic_apply(planes, vp.logic, pl[0], sent, n, got);
    std::memcpy(answer.data.data(), got, static_cast<size_t>(n));
    note += std::string(" on ") + device_type(type).name + ": ";
    // The log stays one line of text whatever bytes the host sent.
    for (int k = 0; k < n; ++k) note += got[k] >= ' ' && got[k] <= '~' ? got[k] : '?';
}

void read_block(VirtualProgrammer& vp, const uint8_t* pl, PacketAnswer& answer, std::string& note) {
    int n = pl[0] == 0 ? 256 : pl[0];
    VprogChip& chip = vprog_chip(vp, vp.code);
    answer.has_data = true;
    answer.data.resize(n);
    const bool hidden = fuses_hidden(chip);
    for (int i = 0; i < n; ++i) {
        uint32_t a = vp.address + i;
        answer.data[i] = a < chip.size && !hidden ? chip.data[a] : vprog_blank_at(chip, a);
    }
    note =
        hex(vp.address, 6) + " +" + std::to_string(n) + (hidden ? " (secured: reads blank)" : "");
    vp.address += n;
}

void write_block(VirtualProgrammer& vp, const uint8_t* pl, PacketAnswer& answer,
                 std::string& note) {
    int n = pl[0];
    VprogChip& chip = vprog_chip(vp, vp.code);
    if (vp.code == 0) {
        answer.code = CANT_WRITE;
        note = "no type selected";
    } else if (chip.kind == ChipKind::pld) {
        pld_write(chip, vp.address, pl + 1, n, answer, note);
    } else if (fuses_hidden(chip) && vp.address < chip.size) {
        // A blown fuse is verified by reading it back, which the secured chip
        // answers with its blank pattern: no write into its array passes.
        answer.code = CANT_WRITE;
        note = "secured: the fuses read blank, the write does not verify";
    } else if (!special_write(chip, vp.address, pl + 1, n, answer, note)) {
        memory_write(chip, vp.address, pl + 1, n, answer, note);
    }
    if (answer.code == WRITTEN) {
        vp.dirty = true;
        if (note.empty()) note = hex(vp.address, 6) + " +" + std::to_string(n);
        vp.address += n;
    }
}

void blank_check(VirtualProgrammer& vp, PacketAnswer& answer, std::string& note) {
    VprogChip& chip = vprog_chip(vp, vp.code);
    bool blank = true;
    for (uint32_t a = 0; a < chip.size && !fuses_hidden(chip); ++a)
        if (chip.data[a] != vprog_blank_at(chip, a)) blank = false;
    answer.code = blank ? BLANK : NOT_BLANK;
    note = blank ? "blank" : "not blank";
}

PacketAnswer execute(VirtualProgrammer& vp, const PacketParser& p, std::string& note) {
    PacketAnswer answer;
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
    case READ_BLOCK: read_block(vp, pl, answer, note); break;
    case WRITE_BLOCK: write_block(vp, pl, answer, note); break;
    case BLANK_CHECK: blank_check(vp, answer, note); break;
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

// Logs the packet and answers it, as the faults that hit it allow.
void handle_packet(VirtualProgrammer& vp, ParseResult result, int64_t now_us) {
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
    PacketAnswer answer = faults.not_done ? PacketAnswer{} : execute(vp, p, note);
    if (faults.not_done) note = "not done";
    add_lateness(vp, answer.has_data || answer.code >= 0, faults);
    int64_t due = now_us + faults.delay_ms * 1000LL;
    int64_t second_due = due + faults.late_ms * 1000LL;
    queue_answer(vp, answer, faults, due, second_due);
    packet.answered = true;
    packet.note = note;
    packet.note += fault_notes(faults);
    log_packet(vp, std::move(packet));
}

} // namespace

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

void vprog_feed(VirtualProgrammer& vp, uint8_t byte, int64_t now_us) {
    const uint8_t before = vp.parser.command; // a cut-short packet is logged as what it was
    ParseResult r = link_parse_byte(vp.parser, byte);
    switch (r) {
    case ParseResult::none: return;
    case ParseResult::good:
    case ParseResult::bad_checksum: handle_packet(vp, r, now_us); return;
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
