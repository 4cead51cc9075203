#include "files/hex_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "devices/devices.h"
#include "files/hex_records.h"
#include "image/image.h"
#include "image/image_load.h"
#include "state/file_names.h"
#include "state/state.h"

using namespace hex_records;

namespace {

struct FormatExtension {
    const char* extension;
    ImageFormat format;
};

// clang-format off
constexpr FormatExtension format_extensions[] = {
    {"hex",  ImageFormat::intel_hex},
    {"ihx",  ImageFormat::intel_hex},
    {"ihex", ImageFormat::intel_hex},
    {"mcs",  ImageFormat::intel_hex},
    {"s19",  ImageFormat::srecord},
    {"s28",  ImageFormat::srecord},
    {"s37",  ImageFormat::srecord},
    {"srec", ImageFormat::srecord},
    {"mot",  ImageFormat::srecord},
};
// clang-format on

constexpr uint32_t RECORD_BYTES = 16; // data bytes per saved record

// The records of the n image bytes from address a.
void put_data(const Context& ctx, TextWriter& w, uint32_t a, const uint8_t* bytes, uint32_t n) {
    const bool s2 = current_device(ctx).size > 0x10000;
    for (uint32_t done = 0; done < n; done += RECORD_BYTES) {
        uint32_t k = n - done < RECORD_BYTES ? n - done : RECORD_BYTES;
        uint32_t at = a + done;
        if (w.format == ImageFormat::intel_hex) {
            if (at >= 0x10000 && (at & 0xFFFF) == 0) {
                const uint8_t upper[2] = {static_cast<uint8_t>(at >> 24),
                                          static_cast<uint8_t>(at >> 16)};
                intel_put(w, 0x04, 0, upper, 2);
            }
            intel_put(w, 0x00, static_cast<uint16_t>(at), bytes + done, k);
        } else {
            srec_put(w, s2 ? '2' : '1', s2 ? 3 : 2, at, bytes + done, k);
        }
    }
}

struct HexPieces {
    const Context& ctx;
    TextWriter& w;
};

bool put_piece(void* to, uint32_t address, const uint8_t* bytes, uint32_t n) {
    auto* p = static_cast<HexPieces*>(to);
    put_data(p->ctx, p->w, address, bytes, n);
    writer_flush(p->w);
    return !p->w.failed;
}

} // namespace

ImageFormat image_format_of(const char* name) {
    const char* dot = std::strrchr(strip_path(name), '.');
    if (!dot) return ImageFormat::raw;
    for (const FormatExtension& f : format_extensions)
        if (strcasecmp(dot + 1, f.extension) == 0) return f.format;
    return ImageFormat::raw;
}

const char* image_format_name(ImageFormat format) {
    switch (format) {
    case ImageFormat::intel_hex: return "Intel HEX";
    case ImageFormat::srecord: return "S-record";
    default: return "raw binary";
    }
}

bool image_format_fits(const Context& ctx, ImageFormat format) {
    return format == ImageFormat::raw || device_class(ctx.app.current_type) == DeviceClass::memory;
}

int hex_load(Context& ctx, FILE* file, ImageFormat format, HexFault* fault) {
    HexFault ignored;
    if (!fault) fault = &ignored;
    *fault = HexFault{};
    Loader l{ctx};
    l.format = format;
    l.fault = fault;
    if (format == ImageFormat::raw || !image_format_fits(ctx, format)) {
        fail_as(l, HexFaultKind::refused, "the %s format does not fit the %s, a logic type",
                image_format_name(format), current_device(ctx).name);
        return -1;
    }
    l.placed.assign((current_device(ctx).size + 7) / 8, 0);
    if (!image_load_begin(l.image)) {
        image_load_end(l.image);
        fail_as(l, HexFaultKind::swap, "the swap file %s could not be made", SWAP_FILE_NAME);
        return -1;
    }
    bool ok = read_records(l, file);
    if (!image_load_end(l.image) && fault->kind != HexFaultKind::swap) {
        fail_as(l, HexFaultKind::swap, "the swap file %s could not be written", SWAP_FILE_NAME);
        ok = false;
    }
    return ok ? 0 : -1;
}

int hex_save(Context& ctx, FILE* file, ImageFormat format) {
    if (format == ImageFormat::raw || !image_format_fits(ctx, format)) return -1;
    TextWriter w;
    w.file = file;
    w.format = format;
    const bool srec = format == ImageFormat::srecord;
    if (srec) {
        // The header names the type the image was made for.
        srec_put(w, '0', 2, 0, reinterpret_cast<const uint8_t*>(current_device(ctx).name),
                 static_cast<uint32_t>(std::strlen(current_device(ctx).name)));
    }
    // As for raw saves: what the swap file lacks is saved as blank values,
    // and one that is there but refused fails the save.
    HexPieces pieces{ctx, w};
    if (image_read_pieces(image_use(ctx), put_piece, &pieces) != 0 && !w.failed) return -1;
    if (!srec)
        intel_put(w, 0x01, 0, nullptr, 0);
    else if (current_device(ctx).size > 0x10000)
        srec_put(w, '8', 3, 0, nullptr, 0);
    else
        srec_put(w, '9', 2, 0, nullptr, 0);
    writer_flush(w);
    return w.failed || std::ferror(file) ? -1 : 0;
}
