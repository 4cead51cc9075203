// One run per directory: every run started in a directory works on the swap
// file there, so two at once would mix their images and delete each other's.
#pragma once

enum class RunLock {
    held,       // this run has the directory for the rest of its life
    busy,       // another run holds it
    unavailable // no lock can be taken here (a directory that can neither be
                // read nor take the lock file): the run must not go on
};

// The lock file beside the swap file, for directories that cannot be read.
constexpr const char* RUN_LOCK_FILE_NAME = "tavoxbuf.lck";

// Locks the current directory two ways, each taken where it can be: an flock
// on the directory itself (needs read permission on it), and one on the lock
// file, opened or made (needs the directory to take it, or to hold it
// already). Every run takes every way it can, so two runs share at least one
// in any directory where both can work. Held until the process ends; children
// that exec something else do not inherit it. The lock file goes when the run
// ends (run_lock_release, or run_lock_drop_on_signal); one a killed run left
// is simply taken over.
RunLock run_lock_take();
// Removes the lock file while the lock is still held (at the end of main).
void run_lock_release();
// For the signal handler that ends the run. Async-signal-safe.
void run_lock_drop_on_signal();
