#include "shell/run_lock.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The locks this process holds: never closed, they go with the process.
struct HeldLocks {
    bool taken = false;
    int directory = -1;
    int file = -1;
};
HeldLocks held;
volatile sig_atomic_t lock_file_held = 0;

enum class Take { held, busy, unavailable };

Take lock_directory() {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Take::unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held.directory = fd;
        return Take::held;
    }
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? Take::busy : Take::unavailable;
}

// Read-only is enough for an flock, so a lock file another user made serves
// as well as one's own. The name is checked again after the lock: a run that
// ended may have removed the file just before, and a lock on a file no
// longer under the name keeps nobody out.
Take lock_file() {
    for (int round = 0; round < 8; ++round) {
        int fd = open(RUN_LOCK_FILE_NAME,
                      O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0) return Take::unavailable;
        struct stat st {
        }, now{};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return Take::unavailable;
        }
        // Open to every user's runs whatever the umask: they must find the same lock.
        if (st.st_uid == geteuid() && (st.st_mode & 0777) != 0644) fchmod(fd, 0644);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            close(fd);
            return err == EWOULDBLOCK ? Take::busy : Take::unavailable;
        }
        if (lstat(RUN_LOCK_FILE_NAME, &now) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino) {
            held.file = fd;
            lock_file_held = 1;
            return Take::held;
        }
        close(fd);
    }
    return Take::unavailable;
}

} // namespace

RunLock run_lock_take() {
    if (held.taken) return RunLock::held;
    const Take directory = lock_directory();
    if (directory == Take::busy) return RunLock::busy;
    const Take file = lock_file();
    if (file == Take::busy) {
        if (held.directory >= 0) close(held.directory);
        held.directory = -1;
        return RunLock::busy;
    }
    if (directory != Take::held && file != Take::held) return RunLock::unavailable;
    held.taken = true;
    return RunLock::held;
}

void run_lock_release() {
    if (held.file < 0) return;
    lock_file_held = 0;
    unlink(RUN_LOCK_FILE_NAME);
}

void run_lock_drop_on_signal() {
    if (lock_file_held) unlink(RUN_LOCK_FILE_NAME);
}
