// The serial ports present, as `lumiquad-cli ports` lists them: read from
// sysfs and from the /dev/serial/by-id links.
#pragma once

#include <string>
#include <vector>

namespace lq::cli {

struct SerialPort {
    std::string device;             // the device node, symlinks resolved
    std::vector<std::string> byId;  // its names in DEVDIR/serial/by-id
    std::string driver;             // the kernel driver ("ftdi_sio"); "" when unknown
    bool usb = false;               // the fields below are those of a USB device
    std::string vendorId, productId, serialNumber, manufacturer, product;
};

// The ports whose device node exists in `devDir` and that the kernel knows
// as hardware (under `sysDir`/class/tty; 8250 ports without a UART are
// left out), and every device a DEVDIR/serial/by-id link points to. Sorted
// by device.
std::vector<SerialPort> ListSerialPorts(const std::string& devDir,
                                        const std::string& sysDir = "/sys");

}  // namespace lq::cli
