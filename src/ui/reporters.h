// The screen's way of reaching the user: boxes that wait for a key.
#pragma once

#include "state/reporter.h"

Reporter& screen_reporter();

// The whole screen as the page of a printout to the screen: it comes back when
// the page goes.
std::unique_ptr<Progress> screen_page();
