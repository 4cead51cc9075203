// F3 in the main menu: the special function the current type's capabilities
// offer, with the security block's and the flash erase's menus.
#pragma once

struct Context;

void special_function_key(Context& ctx);
