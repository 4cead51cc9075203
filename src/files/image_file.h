// Image files: loading and saving the chip image of the current type, and
// writing files so that a failed write never destroys the old contents.
#pragma once

#include <cstddef>
#include <cstdio>

#include "files/hex_file.h"
#include "files/logic_files.h"

// Fills the image of the current type from a file open for binary reading at
// its start. 0 on success, non-zero on failure (the caller shows "Load file
// error"); fault (may be null) tells why a file was refused.
// Logic types take JEDEC files; FPLA and PAL types also their binary fuse
// files (no longer than one), PLD types raw images; a damaged JEDEC file
// loads into none of them. A memory type loads any file as its raw image.
// jedec_only (a .jed name): nothing but a complete JEDEC transmission loads,
// so a memory type takes none.
int image_load(Context& ctx, FILE* file, HexFault* fault = nullptr, bool jedec_only = false);
// The same for a file already looked at (jedec_look): no second look.
int image_load(Context& ctx, FILE* file, const JedecLook& look, HexFault* fault, bool jedec_only);
// Writes the image of the current type to a file open for binary writing and
// empty. 0 on success, non-zero on failure (the caller shows "Save file error").
int image_save(Context& ctx, FILE* file);

// image_load or image_save for raw files, hex_load or hex_save for the text
// formats; fault (may be null) tells why a text load failed.
int image_load_as(Context& ctx, FILE* file, ImageFormat format, HexFault* fault);
int image_save_as(Context& ctx, FILE* file, ImageFormat format);

// Whether the name ends in ".jed" (any case): such a file is a JEDEC file or
// nothing, never a raw image or a binary fuse file.
bool is_jedec_name(const char* name);
// The load of a named file: the format its extension asks for, a .jed name
// only as JEDEC, a .eqn name only as equations (eqn_file.h).
int image_load_file(Context& ctx, FILE* file, const char* name, HexFault* fault);
int image_load_file(Context& ctx, FILE* file, const JedecLook& look, const char* name,
                    HexFault* fault);

// An output file written without loss: a regular file (or a new one) is
// written to a temporary file beside it and renamed over it only when every
// byte reached the disk. /dev/null is written directly; every other kind of
// file (a FIFO, a device) is refused, as is a file whose directory takes no
// temporary file: writing it in place would lose it on a failed write. A
// link another user planted in a sticky directory open to all (as /tmp) is
// refused too (output_link_trusted).
constexpr size_t OUTPUT_PATH_MAX = 4096;
struct SafeOutput {
    FILE* stream = nullptr;
    bool direct = false;            // written in place (/dev/null)
    char target[OUTPUT_PATH_MAX]{}; // the name the contents end up under
    char temp[OUTPUT_PATH_MAX]{};   // the temporary file (empty when direct)
    // After a failed output_open: why, where errno alone would mislead (it may name a path).
    char why[OUTPUT_PATH_MAX + 128]{};
};

// Opens name for writing with mode ("wb" or "w"). Gives the stream, or null
// when the file can't be created (errno, or why, tells why); nothing is
// changed then. A file that is replaced keeps its permission bits (not
// setuid, setgid or sticky) and, where the process may keep it, its owner;
// temporary files of earlier saves of it that a killed run left are removed.
FILE* output_open(SafeOutput& out, const char* name, const char* mode);
// Finishes the file: flush, fsync, close, rename over the target. 0 when the
// target now holds everything written; -1 otherwise (the old file is kept).
int output_commit(SafeOutput& out);
// Drops what was written (the temporary file goes, the target is untouched).
void output_abort(SafeOutput& out);
// For the signal handler that ends the run: removes the temporary file of the
// output being written, if any (the program writes one at a time).
// Async-signal-safe.
void output_drop_on_signal();
// For the signal handler: whether an output is being written, its temporary
// file not yet renamed over the target (the drop above leaves this as it
// was). Async-signal-safe.
bool output_in_progress();

// Results of image_save_file.
constexpr int SAVE_OK = 0;
constexpr int SAVE_CANT_OPEN = -1; // show_cant_open
constexpr int SAVE_FAILED = 1;     // show_file_error(true); the old file is kept

// The Save item: the image in the format its name asks for (a .eqn name:
// the equations of a PAL or FPLA map), into a SafeOutput. A format that
// does not fit the type is refused (SAVE_FAILED) before anything is made.
int image_save_file(Context& ctx, const char* name);
