#include "cli/ports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace lq::cli {
namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute; "" when there is none.
std::string Attribute(const fs::path& file) {
    std::ifstream f(file);
    std::string line;
    std::getline(f, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

std::string Canonical(const fs::path& p) {
    std::error_code ec;
    const fs::path c = fs::canonical(p, ec);
    return ec ? p.string() : c.string();
}

// Driver and USB details of the tty `name` from sysfs.
void Describe(const fs::path& sysTty, SerialPort& port) {
    std::error_code ec;
    fs::path at = fs::canonical(sysTty / "device", ec);
    if (ec) return;
    // Newer kernels put the serial core's own port and controller devices
    // between the tty and the device of its driver: their bus is serial-base.
    fs::path d = at;
    for (int depth = 0; depth < 3 && !d.empty() && d != d.root_path();
         ++depth, d = d.parent_path()) {
        std::error_code none;
        const fs::path driver = fs::read_symlink(d / "driver", none);
        if (none) continue;
        if (driver.string().find("/serial-base/") != std::string::npos) continue;
        port.driver = driver.filename().string();
        break;
    }
    // The USB device is an ancestor of the tty's interface.
    for (int depth = 0; depth < 6 && !at.empty() && at != at.root_path();
         ++depth, at = at.parent_path()) {
        std::error_code x;
        if (!fs::exists(at / "idVendor", x)) continue;
        port.usb = true;
        port.vendorId = Attribute(at / "idVendor");
        port.productId = Attribute(at / "idProduct");
        port.serialNumber = Attribute(at / "serial");
        port.manufacturer = Attribute(at / "manufacturer");
        port.product = Attribute(at / "product");
        return;
    }
}

}  // namespace

std::vector<SerialPort> ListSerialPorts(const std::string& devDir, const std::string& sysDir) {
    std::map<std::string, SerialPort> ports;  // by canonical device path
    std::error_code ec;
    const fs::path classTty = fs::path(sysDir) / "class" / "tty";
    for (fs::directory_iterator it(classTty, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path sysTty = it->path();
        std::error_code x;
        if (!fs::exists(sysTty / "device", x)) continue;  // virtual terminals, pseudo-terminals
        // An 8250 port without a UART behind it has the type 0.
        if (fs::exists(sysTty / "type", x) && Attribute(sysTty / "type") == "0") continue;
        const fs::path node = fs::path(devDir) / sysTty.filename();
        if (!fs::exists(node, x)) continue;
        SerialPort port;
        port.device = Canonical(node);
        Describe(sysTty, port);
        ports[port.device] = port;
    }
    const fs::path byId = fs::path(devDir) / "serial" / "by-id";
    ec.clear();
    for (fs::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code bad;
        const fs::path target = fs::canonical(it->path(), bad);
        if (bad) continue;  // a dangling link
        auto [at, fresh] = ports.try_emplace(target.string());
        SerialPort& port = at->second;
        if (fresh) {
            port.device = target.string();
            Describe(classTty / target.filename(), port);
        }
        port.byId.push_back(it->path().string());
    }
    std::vector<SerialPort> out;
    for (auto& [device, port] : ports) {
        std::sort(port.byId.begin(), port.byId.end());
        out.push_back(std::move(port));
    }
    return out;
}

}  // namespace lq::cli
