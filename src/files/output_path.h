// Where a save's contents go: the name with its symbolic links resolved one
// by one, each checked before it is followed.
#pragma once

#include <string>

#include <sys/stat.h>

// In a directory anyone may write that the sticky bit guards (as /tmp), a
// link is followed only when it is this user's or the directory owner's:
// another user could have planted it to turn a save onto a file of ours.
// The kernel's fs.protected_symlinks says the same, but it is off on many
// machines.
bool output_link_trusted(const struct stat& link, const struct stat& directory);

struct OutputPath {
    std::string path;    // absolute, no links in it: the file that gets the contents
    bool exists = false; // path names something (st tells what); else a new file goes there
    struct stat st {};
    std::string foreign; // the link a save does not follow, when one stopped the walk
};

// Resolves name as opening it would, link by link. A dangling link stays
// where it is (a save replaces it). False with errno set when the name leads
// nowhere a file can be made; EPERM with foreign set for a link not followed.
bool output_path_resolve(const char* name, OutputPath& out);
