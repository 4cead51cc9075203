// Intel HEX and Motorola S-record image files of memory devices: the text
// formats that compilers and assemblers emit, chosen by the file's extension.
#pragma once

#include <cstdio>

struct Context;

enum class ImageFormat { raw, intel_hex, srecord };

// The format a file name asks for by its extension, case ignored. Every name
// without one of the text extensions is raw: the class's own formats then
// apply (raw binary, JEDEC and fuse files).
ImageFormat image_format_of(const char* name);
const char* image_format_name(ImageFormat format); // "Intel HEX", "S-record", "raw binary"
// Logic types have fuse maps, which the text formats can't hold.
bool image_format_fits(const Context& ctx, ImageFormat format);

// Why a load failed (text formats, and the fuse files of the logic types).
enum class HexFaultKind {
    none,
    line,       // the file's line `line` is wrong (reason tells how)
    refused,    // the format does not fit the current type
    input,      // the file could not be read
    swap,       // the swap file could not be made or written
    content,    // the file is not one the type can take (reason tells why)
    logic_file, // a JEDEC fuse file for a memory type
};
struct HexFault {
    HexFaultKind kind = HexFaultKind::none;
    long line = 0; // 1-based; for a missing end record the line after the last
    char reason[112] = "";
};

// Loads the open file as Intel HEX or S-records: the image becomes blank,
// then every data record lands at its address. On failure the image keeps
// the records before the faulty line, and fault (may be null) says why.
// 0 on success, -1 on failure.
int hex_load(Context& ctx, FILE* file, ImageFormat format, HexFault* fault);
// Writes the whole image, 16 data bytes a record, upper-case digits, CR LF.
// 0 on success, -1 on a failed write or a type the format does not fit.
int hex_save(Context& ctx, FILE* file, ImageFormat format);
