// File formats of the logic-device classes (JEDEC fuse files, the binary fuse
// files of FPLA and PAL types).
//
// Only recognition is here yet: readers and writer refuse with a message until
// the JEDEC work lands, which replaces logic_files.cpp with the real ones
// under these same names.
#pragma once

#include <cstdio>

struct PopupWindow;

// Whether the open file is a JEDEC file (STX ... ETX and a matching or zero
// transmission sum). The file is rewound in both cases.
bool jedec_detect(FILE* file);
// The device named in a JEDEC file's header: a type index, or -1.
int jedec_device_lookup(FILE* file);

int jedec_read(FILE* file);       // 0, or negative on failure or cancel
int jedec_write(FILE* file);      // 0 on success
int fpla_read_binary(FILE* file); // 0 on success
int pal_read_binary(FILE* file);  // 0 on success
