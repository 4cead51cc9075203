#include "files/print.h"

#include <cstdint>

#include "devices/devices.h"
#include "image/image.h"
#include "logic/logic.h"
#include "state/state.h"

namespace {

constexpr int LINES_PER_PAGE = 64;

void rule(FILE* out, int width) {
    for (int k = 0; k < width; ++k) std::fputc('-', out);
}

void page_header(FILE* out, bool hex) {
    rule(out, hex ? 59 : 77);
    std::fputs(hex ? "\n|  adr  | " : "\n|  adr    | ", out);
    for (int k = 0; k < 16; ++k) std::fprintf(out, hex ? "%01X  " : "%02o  ", k);
    std::fputs("|\n|", out);
    rule(out, hex ? 57 : 75);
    std::fputs("|\n", out);
}

} // namespace

int print_image(Context& ctx, FILE* out, Progress& box, bool to_device) {
    const bool hex = ctx.app.hex_display;
    const uint8_t mask = current_device(ctx).nibble ? 0x0F : 0xFF;
    const uint32_t lines = current_device(ctx).size / 16; // PLD types: the data plane only
    if (image_open_read(image_use(ctx), 0) != 0) return -1;
    box.forget_percent(); // its first percentage shows, whatever ran before
    for (uint32_t i = 0; i < lines; ++i) {
        if (box.stop_asked()) {
            image_close_stream(image_use(ctx));
            return -1;
        }
        if (i % LINES_PER_PAGE == 0) {
            std::fputc('\n', out);
            if (i != 0) std::fputc(to_device ? '\f' : '\n', out);
            page_header(out, hex);
        }
        unsigned long address = i * 16UL;
        std::fprintf(out, hex ? "| %05lx | " : "| %07lo | ", address);
        const uint8_t* bytes = image_read_next(image_use(ctx), address, 16);
        if (!bytes) return -1; // stream closed and message shown by the read
        for (int k = 0; k < 16; ++k) std::fprintf(out, hex ? "%02X " : "%03o ", bytes[k] & mask);
        std::fputs("|\n", out);
        if (i % LINES_PER_PAGE == LINES_PER_PAGE - 1 || i == lines - 1) {
            rule(out, hex ? 59 : 77);
            std::fputc('\n', out);
        }
        // A destination that takes nothing more (a full disk, a spooler given
        // up or cancelled) ends the printout rather than running it into the void.
        if (std::ferror(out)) {
            image_close_stream(image_use(ctx));
            return -1;
        }
        if (to_device) box.percent(i + 1, lines);
    }
    image_close_stream(image_use(ctx));
    return 0;
}

int print_text(FILE* out, Progress& box, bool to_device, const std::string& text) {
    box.forget_percent();
    uint32_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    uint32_t done = 0;
    for (size_t start = 0; start < text.size();) {
        if (box.stop_asked()) return -1;
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::fwrite(text.data() + start, 1, end - start, out);
        std::fputc('\n', out);
        start = end + 1;
        if (std::ferror(out)) return -1;
        if (to_device) box.percent(++done, lines);
    }
    return 0;
}
