// F3 in the main menu: the special function the current type's capabilities
// offer, with the security block's and the flash erase's menus.
#pragma once

#include "state/file_names.h"

// The last encryption-array file name, kept between uses.
extern char encryption_file_name[FILE_NAME_CAPACITY];

void special_function_key();
