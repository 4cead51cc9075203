// Fuzzes the Intel HEX and S-record loader. The first input byte picks the
// type (bits 0-3), the format (bit 4) and the mode (bits 5-6): the rest is
// either the file itself, or drives a generator of well-formed records with
// faults mixed in, whose expected image and faulty line come from a model
// written apart from the loader. Runs in a working directory of its own
// (large types write the swap file there).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/devices.h"
#include "files/hex_file.h"
#include "image/image.h"
#include "shell/reset.h"
#include "state/state.h"
#include "ui/popup.h"

namespace {

// 32 bytes, 4-bit, blank 0x00, 2 KB, 8 KB, 64 KB, 128 KB and 1 MB (swap
// file), a PAL and a PLD; the large ones are rarer, as each run fills their
// swap file.
constexpr int TYPES[16] = {0, 1, 4, 22, 26, 38, 39, 42, 92, 97, 0, 1, 22, 38, 58, 81};

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_hex_load: %s\n", what);
    std::abort();
}

std::vector<uint8_t> current_image(Context& ctx) {
    if (!current_device(ctx).large())
        return {ctx.design.image.block(), ctx.design.image.block() + current_device(ctx).size};
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(SWAP_FILE_NAME, "rb");
    if (!f) return bytes;
    bytes.resize(current_device(ctx).size + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

int load_text(Context& ctx, const std::string& text, ImageFormat format, HexFault& fault) {
    FILE* f =
        text.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (!f) std::abort();
    int r = hex_load(ctx, f, format, &fault);
    std::fclose(f);
    return r;
}

// ---- The model ----------------------------------------------------------

struct Source {
    const uint8_t* p;
    size_t n;
    uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint32_t next16() { return static_cast<uint32_t>(next()) << 8 | next(); }
};

struct Model {
    std::vector<uint8_t> image, placed;
    bool failed = false;
    long fail_line = 0;
};

struct Generator {
    explicit Generator(Context& c) : ctx(c) {}
    Context& ctx;
    ImageFormat format = ImageFormat::intel_hex;
    Source in{nullptr, 0};
    Model m;
    std::string text;
    long lines = 0;
    const char* line_end = "\n";
    bool lower = false;
    // Intel HEX addressing, and the S-records counted so far.
    uint64_t base = 0;
    bool segmented = false;
    uint32_t data_records = 0;
    uint64_t next_address = 0;

    void fail_here() {
        if (m.failed) return;
        m.failed = true;
        m.fail_line = lines;
    }
    void line(std::string record) {
        if (lower)
            for (size_t i = format == ImageFormat::srecord ? 2 : 1; i < record.size(); ++i)
                if (record[i] >= 'A' && record[i] <= 'F')
                    record[i] = static_cast<char>(record[i] + 32);
        uint8_t flip = in.next();
        if (flip >= 252 && record.size() > 3) {
            // One digit changed: the checksum or the length check must see it.
            size_t first = format == ImageFormat::srecord ? 2 : 1;
            size_t at = first + in.next() % (record.size() - first);
            const char* digits = "0123456789ABCDEF";
            char now = record[at];
            char other = digits[(std::strchr(digits, now >= 'a' ? now - 32 : now) - digits + 1 +
                                 in.next() % 15) %
                                16];
            record[at] = other;
            text += record + line_end;
            ++lines;
            fail_here();
            return;
        }
        text += record + line_end;
        ++lines;
    }
    void blank_line() {
        text += (in.next() & 1) ? "  \t" : "";
        text += line_end;
        ++lines;
    }
    // Whether the record's runs may land, then the landing (model side).
    void place(const uint64_t* at, const uint8_t* const* bytes, const uint32_t* n, int runs) {
        if (m.failed) return;
        for (int r = 0; r < runs; ++r) {
            if (at[r] + n[r] > current_device(ctx).size) return fail_here();
            for (uint32_t i = 0; i < n[r]; ++i)
                if (m.placed[at[r] + i]) return fail_here();
        }
        for (int r = 0; r < runs; ++r)
            for (uint32_t i = 0; i < n[r]; ++i) {
                m.placed[at[r] + i] = 1;
                m.image[at[r] + i] = bytes[r][i];
            }
    }
};

std::string hex_of(const std::vector<uint8_t>& bytes) {
    std::string s;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        s += two;
    }
    return s;
}

std::string intel_line(uint8_t type, uint32_t offset, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(offset), type};
    b.insert(b.end(), data.begin(), data.end());
    int sum = 0;
    for (uint8_t x : b) sum += x;
    b.push_back(static_cast<uint8_t>(-sum));
    return ":" + hex_of(b);
}

std::string s_line(int kind, int address_length, uint32_t address,
                   const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(address_length + data.size() + 1)};
    for (int i = address_length - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(address >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    int sum = 0;
    for (uint8_t x : b) sum += x;
    b.push_back(static_cast<uint8_t>(~sum));
    return "S" + std::to_string(kind) + hex_of(b);
}

std::vector<uint8_t> some_bytes(Source& in, size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = in.next();
    return v;
}

// Small images take short records, so that a file of many still fits.
uint32_t record_limit(Context& ctx) { return current_device(ctx).size < 4096 ? 5 : 33; }

// Mostly the address after the last record, sometimes anywhere near the image.
uint64_t pick_address(Generator& g, uint8_t op) {
    if (op & 0x18) return g.next_address;
    const uint32_t size = current_device(g.ctx).size;
    uint32_t span = size + size / 16 + 1;
    return (static_cast<uint32_t>(g.in.next()) << 16 | g.in.next16()) % span;
}

void intel_step(Generator& g, uint8_t op) {
    Context& ctx = g.ctx;
    Source& in = g.in;
    switch (op % 8) {
    case 5: {
        uint32_t v =
            (op & 0x60) == 0x60 ? in.next16() : in.next() % ((current_device(ctx).size >> 16) + 1);
        g.base = uint64_t{v} << 16;
        g.segmented = false;
        g.line(intel_line(4, 0, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}));
        return;
    }
    case 6: {
        uint32_t v =
            (op & 0x60) == 0x60 ? in.next16() : in.next16() % ((current_device(ctx).size >> 4) + 1);
        g.base = uint64_t{v} << 4;
        g.segmented = true;
        g.line(intel_line(2, 0, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}));
        return;
    }
    case 7: g.line(intel_line((op & 0x20) ? 5 : 3, 0, some_bytes(in, 4))); return;
    default: break;
    }
    uint64_t absolute = pick_address(g, op);
    uint32_t offset =
        static_cast<uint32_t>((absolute - (absolute >= g.base ? g.base : 0)) & 0xFFFF);
    if ((op & 0x60) == 0x60) offset = in.next16();
    std::vector<uint8_t> data = some_bytes(in, in.next() % record_limit(ctx));
    const uint32_t n = static_cast<uint32_t>(data.size());
    g.line(intel_line(0, offset, data));
    uint64_t at[2];
    const uint8_t* bytes[2];
    uint32_t count[2];
    int runs = 1;
    if (g.segmented && offset + n > 0x10000) {
        at[0] = g.base + offset, bytes[0] = data.data(), count[0] = 0x10000 - offset;
        at[1] = g.base, bytes[1] = data.data() + count[0], count[1] = n - count[0];
        runs = 2;
        g.next_address = g.base + count[1];
    } else {
        at[0] = g.base + offset, bytes[0] = data.data(), count[0] = n;
        g.next_address = at[0] + n;
    }
    g.place(at, bytes, count, runs);
}

void srec_step(Generator& g, uint8_t op) {
    Context& ctx = g.ctx;
    Source& in = g.in;
    switch (op % 8) {
    case 5: g.line(s_line(0, 2, 0, some_bytes(in, in.next() % 8))); return;
    case 6: {
        // The count is right unless the fuzzer asks otherwise.
        const bool wrong = (op & 0xE0) == 0xE0;
        uint32_t n = wrong ? g.data_records + 1 : g.data_records;
        bool six = op & 0x40;
        g.line(s_line(six ? 6 : 5, six ? 3 : 2, n & (six ? 0xFFFFFF : 0xFFFF), {}));
        if (wrong) g.fail_here();
        return;
    }
    case 7: break; // a data record of the widest kind
    default: break;
    }
    const int kind = op % 8 == 7 ? 3 : 1 + op % 3;
    const int address_length = kind + 1;
    uint64_t address = pick_address(g, op);
    const uint64_t limit = uint64_t{1} << (8 * address_length);
    address %= limit;
    std::vector<uint8_t> data = some_bytes(in, in.next() % record_limit(ctx));
    g.line(s_line(kind, address_length, static_cast<uint32_t>(address), data));
    ++g.data_records;
    uint64_t at[1] = {address};
    const uint8_t* bytes[1] = {data.data()};
    uint32_t count[1] = {static_cast<uint32_t>(data.size())};
    g.next_address = address + data.size();
    g.place(at, bytes, count, 1);
}

void run_generated(Context& ctx, ImageFormat format, Source in) {
    Generator g(ctx);
    g.format = format;
    g.in = in;
    g.m.image.assign(current_device(ctx).size, current_device(ctx).blank);
    g.m.placed.assign(current_device(ctx).size, 0);
    const uint8_t style = g.in.next();
    static const char* const ends[] = {"\n", "\r\n", "\r", "\r\n"};
    g.line_end = ends[style & 3];
    g.lower = style & 4;
    const int steps = g.in.next() % 64;
    for (int s = 0; s < steps && g.in.n > 0; ++s) {
        uint8_t op = g.in.next();
        if (op >= 240) {
            g.blank_line();
            continue;
        }
        format == ImageFormat::intel_hex ? intel_step(g, op) : srec_step(g, op);
    }
    const uint8_t ending = g.in.next();
    // A spent input reads as zeros: such files end properly.
    if (ending % 8 != 7) {
        if (format == ImageFormat::intel_hex)
            g.line(":00000001FF");
        else
            g.line(ending & 0x10 ? "S804000000FB" : "S9030000FC");
        if (ending & 0x20) g.blank_line();
        if (ending & 0x40) {
            // Text after the end record is refused; after a DOS end-of-file mark it is not read.
            if (ending & 0x80) {
                g.text += "\x1a:garbage";
            } else {
                g.line(format == ImageFormat::intel_hex ? intel_line(0, 0, {1})
                                                        : s_line(1, 2, 0, {1}));
                g.fail_here();
            }
        }
    } else {
        ++g.lines; // the end record is missing: the line after the last is named
        g.fail_here();
    }

    HexFault fault;
    int r = load_text(ctx, g.text, format, fault);
    check((r == 0) == !g.m.failed, "loader and model disagree on success");
    if (g.m.failed) {
        check(fault.kind == HexFaultKind::line, "a faulty file must name a line");
        check(fault.line == g.m.fail_line, "loader and model name different lines");
    }
    check(current_image(ctx) == g.m.image, "the image differs from the model's");
}

// ---- Text as given --------------------------------------------------------

void run_text(Context& ctx, ImageFormat format, const uint8_t* body, size_t length) {
    std::string text(reinterpret_cast<const char*>(body), length);
    long lines = 0;
    for (char c : text) lines += c == '\n' || c == '\r';
    std::vector<uint8_t> before = current_image(ctx);
    HexFault fault;
    int r = load_text(ctx, text, format, fault);
    if (!image_format_fits(ctx, format)) {
        check(r != 0 && fault.kind == HexFaultKind::refused, "a logic type took a text file");
        check(current_image(ctx) == before, "a refused load changed the image");
        return;
    }
    std::vector<uint8_t> loaded = current_image(ctx);
    check(loaded.size() == current_device(ctx).size, "the image is not whole");
    if (r != 0) {
        check(fault.kind == HexFaultKind::line, "a text fault without its line");
        check(fault.line >= 1 && fault.line <= lines + 2, "the line named is not in the file");
        return;
    }
    if (current_device(ctx).large()) return; // 1 MB round trips would slow every run down
    // What loaded saves and loads back the same.
    char* saved = nullptr;
    size_t saved_length = 0;
    FILE* out = open_memstream(&saved, &saved_length);
    check(out && hex_save(ctx, out, format) == 0, "save failed");
    std::fclose(out);
    std::string again(saved, saved_length);
    std::free(saved);
    std::memset(ctx.design.image.block(), static_cast<uint8_t>(~current_device(ctx).blank),
                current_device(ctx).size);
    check(load_text(ctx, again, format, fault) == 0, "a saved file does not load");
    check(current_image(ctx) == loaded, "the round trip changed the image");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::fopen("/dev/null", "w");
    if (size == 0) return 0;
    // Each input a run of its own.
    Context ctx;
    program_reset(ctx);
    if (!image_allocate(ctx.design.image)) return 0;
    ctx.app.reporter = &batch_reporter(); // messages become lines, nothing waits for a key
    batch_set_stream(quiet);
    ctx.app.current_type = static_cast<uint16_t>(TYPES[data[0] & 15]);
    select_current_type(ctx.design, ctx.app.current_type);
    const ImageFormat format = data[0] & 16 ? ImageFormat::srecord : ImageFormat::intel_hex;
    const bool generated = (data[0] >> 5) & 3;
    if (generated && image_format_fits(ctx, format))
        run_generated(ctx, format, Source{data + 1, size - 1});
    else
        run_text(ctx, format, data + 1, size - 1);
    return 0;
}
