// One run per directory: every run started in a directory works on the swap
// file there, so two at once would mix their images and delete each other's.
#pragma once

enum class RunLock {
    held,       // this run has the directory for the rest of its life
    busy,       // another run holds it
    unavailable // the directory cannot be locked here (no read access, a file
                // system without flock): the run goes on unguarded
};

// Locks the current directory (flock on the directory itself, so no file is
// left behind and none can be planted). Held until the process ends; children
// that exec something else do not inherit it.
RunLock run_lock_take();
