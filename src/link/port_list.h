// The serial ports of this machine (tavox --ports), and why one of them
// cannot be opened by this user.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct SerialPortEntry {
    std::string device;             // as the user names it: "/dev/ttyUSB0"
    std::vector<std::string> by_id; // its stable names under /dev/serial/by-id
    bool usable = false;            // this user may open it for reading and writing
    std::string why_not;            // otherwise the reason and the cure
};

// The USB adapters (ttyUSB*, ttyACM*) and the serial ports with a UART behind
// them (ttyS*: the kernel makes 4 to 32 of them whatever the machine has), in
// that order, numbered ones by number. root stands in for "/" (tests); the
// names given are those under "/".
std::vector<SerialPortEntry> serial_list_ports(const std::string& root = "");

// A port given by its device's own name, as users write it (ttyUSB0): the
// file of that name in the working directory where there is one, else the
// device under /dev. A path (any "/" in it) stays as it is.
std::string serial_port_named(const std::string& name);

// What decides whether a user may open a device, for serial_denied_advice.
struct PortPermission {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string owner_name, group_name; // empty when they have none
    bool group_now = false;             // the running process holds the device's group
    bool group_listed = false;          // the user belongs to it in the group database
};

// "permission denied: ..." with what to do about it.
std::string serial_denied_advice(const PortPermission& p);
// The same for a path this process may not open (stat and the user databases).
std::string serial_denied_reason(const char* path);
