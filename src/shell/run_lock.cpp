#include "shell/run_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

RunLock run_lock_take() {
    static int held_fd = -1;
    if (held_fd >= 0) return RunLock::held;
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return RunLock::unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held_fd = fd; // never closed: the lock goes with the process
        return RunLock::held;
    }
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? RunLock::busy : RunLock::unavailable;
}
