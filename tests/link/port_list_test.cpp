// The machine's serial ports as --ports lists them, over a /dev tree of the
// test's own, and the advice for a port this user may not open.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "link/port_list.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct FakeRoot {
    ScopedWorkDir dir{"tavox-ports"};
    std::string root = dir.str();
    void device(const std::string& name, mode_t mode = 0660) {
        const std::string path = root + "/dev/" + name;
        fs::create_directories(fs::path(path).parent_path());
        test_write_file(path, {});
        chmod(path.c_str(), mode);
    }
    void by_id(const std::string& name, const std::string& target) {
        fs::create_directories(root + "/dev/serial/by-id");
        fs::create_symlink(target, root + "/dev/serial/by-id/" + name);
    }
    void uart_type(const std::string& name, const char* type) {
        fs::create_directories(root + "/sys/class/tty/" + name);
        test_write_file(root + "/sys/class/tty/" + name + "/type",
                        std::vector<uint8_t>(type, type + std::strlen(type)));
    }
};

std::vector<std::string> devices_of(const std::vector<SerialPortEntry>& ports) {
    std::vector<std::string> names;
    for (const SerialPortEntry& p : ports) names.push_back(p.device);
    return names;
}

} // namespace

// USB adapters first, numbers in their order; ttyS only with a UART behind
// it; other terminals, and names that only begin like a port, are left out;
// by-id names sit with the device they lead to, also one of another name.
TEST(PortList, FindsThePortsAndTheirStableNames) {
    FakeRoot t;
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS12", "tty0",
                             "ttyUSBx", "console", "ttyAMA0"})
        t.device(name);
    fs::create_directories(t.root + "/dev/ttyUSB3"); // a directory is no port
    t.uart_type("ttyS0", "4\n");
    t.uart_type("ttyS1", "0\n"); // the kernel's placeholder
    // ttyS12 has no sysfs entry: nothing says there is no UART.
    t.by_id("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB2");
    t.by_id("usb-Arduino_Uno_85735313-if00", "../../ttyACM0");
    t.by_id("usb-Second_name-if00", "../../ttyACM0");
    t.by_id("usb-Pi-uart", t.root + "/dev/ttyAMA0"); // an absolute link
    t.by_id("usb-Gone-if00", "../../ttyUSB7");       // dangling: unplugged meanwhile

    const std::vector<SerialPortEntry> ports = serial_list_ports(t.root);
    EXPECT_EQ(devices_of(ports),
              (std::vector<std::string>{"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0",
                                        "/dev/ttyS0", "/dev/ttyS12", "/dev/ttyAMA0"}));
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(ports[0].by_id,
              (std::vector<std::string>{
                  "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}));
    EXPECT_TRUE(ports[1].by_id.empty());
    EXPECT_EQ(ports[2].by_id,
              (std::vector<std::string>{"/dev/serial/by-id/usb-Arduino_Uno_85735313-if00",
                                        "/dev/serial/by-id/usb-Second_name-if00"}));
    EXPECT_EQ(ports[5].by_id, (std::vector<std::string>{"/dev/serial/by-id/usb-Pi-uart"}));
    for (const SerialPortEntry& p : ports) {
        EXPECT_TRUE(p.usable) << p.device << ": " << p.why_not;
        EXPECT_TRUE(p.why_not.empty()) << p.device;
    }
}

TEST(PortList, NoPortsIsAnEmptyList) {
    FakeRoot t;
    t.device("tty1");
    EXPECT_TRUE(serial_list_ports(t.root).empty());
    EXPECT_TRUE(serial_list_ports(t.root + "/missing").empty());
}

// Another user sees which ports it may not open, and why.
TEST(PortList, PortsThisUserMayNotOpenSayWhy) {
    FakeRoot t;
    t.device("ttyUSB0", 0660);
    t.device("ttyUSB1", 0666);
    t.device("ttyS0", 0000);
    const std::string root = t.root;
    const bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        ASSERT_EQ(chown((root + "/dev/ttyUSB0").c_str(), 0, 20), 0);
    }
    const group* g = getgrgid(as_root ? 20 : getegid());
    const std::string group_name = g ? g->gr_name : "";
    const int code = test_run_child(test_as_other_user([&] {
        const std::vector<SerialPortEntry> ports = serial_list_ports(root);
        if (ports.size() != 3) return 10;
        if (!ports[1].usable) return 11; // ttyUSB1, open to all
        if (ports[2].usable || ports[2].why_not.find("permission denied (owner ") != 0) return 12;
        // The group's port: the user is told which group to join (as root,
        // the other user has none of its own; else the user's own group
        // holds the file, and the mode is all that keeps it out).
        if (ports[0].usable != !as_root) return 13;
        if (as_root && ports[0].why_not !=
                           "permission denied: add yourself to " +
                               (group_name.empty() ? "group 20" : "the " + group_name + " group"))
            return 14;
        return 0;
    }));
    EXPECT_EQ(code, 0);
}

TEST(PortList, AdviceSaysWhatToDo) {
    struct Case {
        const char* what;
        PortPermission p;
        const char* advice;
    } cases[] = {
        {"not in the group",
         {0020660, 0, 20, "root", "dialout", false, false},
         "permission denied: add yourself to the dialout group"},
        {"another system's group",
         {0020660, 0, 14, "root", "uucp", false, false},
         "permission denied: add yourself to the uucp group"},
        {"joined, but not yet in this login",
         {0020660, 0, 20, "root", "dialout", false, true},
         "permission denied: you are in the dialout group from your next login on (log in "
         "again)"},
        {"a group without a name",
         {0020660, 0, 4242, "root", "", false, false},
         "permission denied: add yourself to group 4242"},
        {"the group may not write",
         {0020640, 0, 20, "root", "dialout", false, false},
         "permission denied (owner root, group dialout, mode 0640)"},
        {"in the group, still refused",
         {0020000, 0, 20, "root", "dialout", true, true},
         "permission denied (owner root, group dialout, mode 0000)"},
        {"another user's terminal",
         {0020620, 1000, 5, "alice", "tty", false, false},
         "permission denied (owner alice, group tty, mode 0620)"},
    };
    for (const Case& c : cases) EXPECT_EQ(serial_denied_advice(c.p), c.advice) << c.what;
}
