/*
 * Talks to udisks2 over the system D-Bus with sd-bus. ListBlocks asks the object manager for every
 * object and reads each object's interfaces and properties into one UdisksBlock. It keeps drive
 * objects apart, then copies their removable flag and model into the blocks that name them.
 * ObjectPathOf finds a device's object among those blocks, and OpenDevice, Unmount and Rescan call
 * methods on it. Each call opens its own bus connection and closes it on return, so calls share no
 * state.
 */
#include "platform/UdisksClient.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

#include <systemd/sd-bus.h>

namespace corvid {

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kRoot = "/org/freedesktop/UDisks2";
constexpr const char* kBlockIface = "org.freedesktop.UDisks2.Block";
constexpr const char* kPartitionIface = "org.freedesktop.UDisks2.Partition";
constexpr const char* kFilesystemIface = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kDriveIface = "org.freedesktop.UDisks2.Drive";
// An authentication prompt may stand on the screen for a while.
constexpr uint64_t kInteractiveTimeoutUs = 300ull * 1000 * 1000;
// Timeouts are in microseconds, as sd_bus_call takes them: 25 s for calls that cannot prompt,
// against 300 s for calls that may.
constexpr uint64_t kTimeoutUs = 25ull * 1000 * 1000;

struct BusDeleter {
    // Flushes queued outgoing messages before closing and dropping the connection.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

// sd_bus_error released at scope end.
struct BusError {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&e); }
};

Bus OpenBus(std::string& error) {
    sd_bus* bus = nullptr;
    const int r = sd_bus_open_system(&bus);
    if (r < 0) {
        // sd-bus returns negative errno values, hence the sign flip.
        error = std::string("no system bus: ") + std::strerror(-r);
        return nullptr;
    }
    return Bus(bus);
}

std::string ErrorText(const BusError& e, int r) {
    // The bus error's own message is preferred; without one, the errno text of the return code is
    // used.
    if (e.e.message) return e.e.message;
    return std::strerror(-r);
}

// A bus error that means udisks2 is not there to answer.
bool ServiceMissing(const BusError& e) {
    // These names mean nothing owns the udisks2 name or it cannot be started. OpenDevice reports
    // that as an absent door.
    return sd_bus_error_has_name(&e.e, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
           sd_bus_error_has_name(&e.e, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
           sd_bus_error_has_name(&e.e, "org.freedesktop.DBus.Error.Spawn.ServiceNotFound");
}

bool NotAuthorized(const BusError& e) {
    // Any of these becomes EACCES in OpenDevice, so CardAccessFailureText adds the disk-group
    // advice.
    return sd_bus_error_has_name(&e.e, "org.freedesktop.UDisks2.Error.NotAuthorized") ||
           sd_bus_error_has_name(&e.e, "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain") ||
           sd_bus_error_has_name(&e.e, "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed") ||
           sd_bus_error_has_name(&e.e, SD_BUS_ERROR_ACCESS_DENIED);
}

int ReadByteString(sd_bus_message* m, std::string& out) {
    const void* data = nullptr;
    size_t size = 0;
    const int r = sd_bus_message_read_array(m, 'y', &data, &size);
    if (r < 0) return r;
    // Byte-array strings arrive NUL-terminated, and trailing NULs are dropped, so "/dev/sdb" plus
    // a NUL compares equal to "/dev/sdb".
    out.assign(static_cast<const char*>(data), size);
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return 0;
}

// Reads the variant's value when its signature is `want`; skips it otherwise.
template <typename Fn>
int ReadVariant(sd_bus_message* m, const char* want, Fn&& read) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0) return r;
    // A variant of another type is skipped whole. That leaves the reader at the entry's end, ready
    // for the next property.
    if (type != 'v' || !contents || std::strcmp(contents, want) != 0) return sd_bus_message_skip(m, "v");
    r = sd_bus_message_enter_container(m, 'v', want);
    if (r < 0) return r;
    r = read();
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int ReadBool(sd_bus_message* m, bool& out) {
    // sd-bus reads a D-Bus boolean into an int.
    int value = 0;
    const int r = sd_bus_message_read_basic(m, 'b', &value);
    if (r >= 0) out = value != 0;
    return r;
}

int ReadString(sd_bus_message* m, char type, std::string& out) {
    const char* s = nullptr;
    const int r = sd_bus_message_read_basic(m, type, &s);
    if (r >= 0) out = s ? s : "";
    return r;
}

int ReadMountPoints(sd_bus_message* m, std::vector<std::string>& out) {
    // Cleared first so the list holds only the points of this reply.
    out.clear();
    int r = sd_bus_message_enter_container(m, 'a', "ay");
    if (r < 0) return r;
    // at_end returns 1 at the array's end, 0 while elements remain and a negative value on error.
    while ((r = sd_bus_message_at_end(m, false)) == 0) {
        std::string point;
        r = ReadByteString(m, point);
        if (r < 0) return r;
        out.push_back(point);
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int ReadProperty(sd_bus_message* m, const std::string& iface, const std::string& name, UdisksBlock& b,
                 bool* sizeSeen) {
    // Unknown interfaces and property names fall through to the skip at the end, so properties not
    // read here do not stop parsing.
    if (iface == kBlockIface) {
        if (name == "Device") return ReadVariant(m, "ay", [&] { return ReadByteString(m, b.device); });
        if (name == "Size")
            return ReadVariant(m, "t", [&] {
                // sizeSeen lets a caller tell a zero size from a missing Size property.
                if (sizeSeen) *sizeSeen = true;
                return sd_bus_message_read_basic(m, 't', &b.size);
            });
        if (name == "HintSystem") return ReadVariant(m, "b", [&] { return ReadBool(m, b.hintSystem); });
        if (name == "ReadOnly") return ReadVariant(m, "b", [&] { return ReadBool(m, b.readOnly); });
        if (name == "Drive") return ReadVariant(m, "o", [&] { return ReadString(m, 'o', b.drive); });
        if (name == "IdType") return ReadVariant(m, "s", [&] { return ReadString(m, 's', b.idType); });
        if (name == "IdLabel") return ReadVariant(m, "s", [&] { return ReadString(m, 's', b.idLabel); });
    } else if (iface == kPartitionIface) {
        // Set whenever a property of the Partition interface is read, whichever one it is.
        b.isPartition = true;
        if (name == "Table") return ReadVariant(m, "o", [&] { return ReadString(m, 'o', b.table); });
        if (name == "Number")
            return ReadVariant(m, "u", [&] { return sd_bus_message_read_basic(m, 'u', &b.partitionNumber); });
    } else if (iface == kFilesystemIface) {
        if (name == "MountPoints") return ReadVariant(m, "aay", [&] { return ReadMountPoints(m, b.mountPoints); });
    } else if (iface == kDriveIface) {
        if (name == "Removable" || name == "MediaRemovable")
            return ReadVariant(m, "b", [&] {
                bool value = false;
                const int r = ReadBool(m, value);
                // Removable and MediaRemovable are ORed, so either one being true marks the drive
                // removable, in any order.
                b.driveRemovable = b.driveRemovable || value;
                return r;
            });
        if (name == "Model") return ReadVariant(m, "s", [&] { return ReadString(m, 's', b.driveModel); });
    }
    return sd_bus_message_skip(m, "v");
}

// Calls a method of udisks2; the reply is left in `reply`.
int CallUdisks(sd_bus* bus, const std::string& path, const char* iface, const char* method, uint64_t timeoutUs,
               BusError& err, MessagePtr& reply, const std::function<int(sd_bus_message*)>& args) {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, kService, path.c_str(), iface, method);
    if (r < 0) return r;
    // From here the call message is owned by `owned`, so it is released on every return.
    MessagePtr owned(call);
    r = args(call);
    if (r < 0) return r;
    sd_bus_message* answer = nullptr;
    // Blocks for up to timeoutUs. On failure, err holds the D-Bus error name and message and r is
    // negative.
    r = sd_bus_call(bus, call, timeoutUs, &err.e, &answer);
    // The reply is replaced even when answer is null, so an earlier reply never lingers in
    // `reply`.
    reply.reset(answer);
    return r;
}

// Options a{sv} with the one entry telling whether the user may be asked.
int AppendOptions(sd_bus_message* m, bool interactive) {
    // Holds one dictionary entry: auth.no_user_interaction is true when the call must not prompt.
    // A non-interactive call then fails rather than showing an authentication dialog.
    return sd_bus_message_append(m, "a{sv}", 1, "auth.no_user_interaction", "b", interactive ? 0 : 1);
}

} // namespace

int ReadUdisksProperties(sd_bus_message* m, const std::string& iface, UdisksBlock& block, bool* sizeSeen) {
    // Reads one a{sv} dictionary. enter_container returns 0 at the end of the array, which ends
    // the loop, and a negative value on a malformed entry.
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* name = nullptr;
        r = sd_bus_message_read_basic(m, 's', &name);
        if (r < 0) return r;
        r = ReadProperty(m, iface, name ? name : "", block, sizeSeen);
        if (r < 0) return r;
        r = sd_bus_message_exit_container(m);
        if (r < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

int ReadUdisksInterfaces(sd_bus_message* m, UdisksBlock& block) {
    // Every interface of the object writes into the same block, so Block, Partition, Filesystem
    // and Drive properties merge into one record.
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* iface = nullptr;
        r = sd_bus_message_read_basic(m, 's', &iface);
        if (r < 0) return r;
        r = ReadUdisksProperties(m, iface ? iface : "", block);
        if (r < 0) return r;
        r = sd_bus_message_exit_container(m);
        if (r < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

std::string DeviceOfBlockObject(const std::string& objectPath) {
    // Worked example: "/org/freedesktop/UDisks2/block_devices/dm_2d0" loses the prefix and "_2d"
    // becomes "-", giving "/dev/dm-0". A path outside block_devices gives "".
    const std::string prefix = std::string(kRoot) + "/block_devices/";
    if (objectPath.rfind(prefix, 0) != 0) return {};
    const std::string escaped = objectPath.substr(prefix.size());
    std::string name;
    // udisks2 writes every character outside [A-Za-z0-9] as "_" and two hex digits.
    for (size_t i = 0; i < escaped.size(); ++i) {
        // An underscore not followed by two hex digits is copied as it is.
        if (escaped[i] == '_' && i + 2 < escaped.size() && std::isxdigit(static_cast<unsigned char>(escaped[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(escaped[i + 2]))) {
            name += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            name += escaped[i];
        }
    }
    return name.empty() ? std::string() : "/dev/" + name;
}

bool CUdisksClient::ListBlocks(std::vector<UdisksBlock>& blocks, std::string& error) {
    blocks.clear();
    Bus bus = OpenBus(error);
    if (!bus) return false;
    BusError err;
    MessagePtr reply;
    // GetManagedObjects takes no arguments and answers a{oa{sa{sv}}}: every object, with each of
    // its interfaces and their properties.
    int r = CallUdisks(bus.get(), kRoot, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", kTimeoutUs, err,
                       reply, [](sd_bus_message*) { return 0; });
    if (r < 0) {
        error = "udisks2: " + ErrorText(err, r);
        return false;
    }
    sd_bus_message* m = reply.get();
    std::vector<UdisksBlock> drives;
    r = sd_bus_message_enter_container(m, 'a', "{oa{sa{sv}}}");
    // The loop stops on the first parse error; enter_container returning 0 ends it normally at the
    // end of the array.
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "oa{sa{sv}}")) > 0) {
        UdisksBlock object;
        const char* path = nullptr;
        r = sd_bus_message_read_basic(m, 'o', &path);
        if (r < 0) break;
        object.objectPath = path ? path : "";
        r = ReadUdisksInterfaces(m, object);
        if (r < 0) break;
        r = sd_bus_message_exit_container(m);
        // Objects under /drives/ are kept apart. Any other object counts as a block only when a
        // Device property was read, which drops objects of other kinds.
        if (object.objectPath.rfind(std::string(kRoot) + "/drives/", 0) == 0)
            drives.push_back(std::move(object));
        else if (!object.device.empty())
            blocks.push_back(std::move(object));
    }
    if (r < 0) {
        error = std::string("udisks2: unexpected answer: ") + std::strerror(-r);
        return false;
    }
    // A drive's properties go to each block whose Drive property names that drive object. A block
    // with no matching drive keeps its own values.
    for (UdisksBlock& b : blocks)
        for (const UdisksBlock& d : drives)
            if (d.objectPath == b.drive) {
                b.driveRemovable = d.driveRemovable;
                b.driveModel = d.driveModel;
            }
    return true;
}

std::string CUdisksClient::ObjectPathOf(const std::string& devicePath, std::string& error) {
    std::vector<UdisksBlock> blocks;
    if (!ListBlocks(blocks, error)) return {};
    // Matching is an exact string comparison with the Device property, so a path with a trailing
    // slash or through a symlink does not match.
    for (const UdisksBlock& b : blocks)
        if (b.device == devicePath) return b.objectPath;
    // OpenDevice recognises this prefix to tell an unknown device from an absent udisks2, so the
    // two must stay in step.
    error = "udisks2 does not show " + devicePath;
    return {};
}

DoorOpenResult CUdisksClient::OpenDevice(const std::string& devicePath, bool writable, bool interactive) {
    DoorOpenResult result;
    std::string error;
    // Lists every block on each call. The bus opened below is separate from the one ObjectPathOf
    // opened and closed.
    const std::string object = ObjectPathOf(devicePath, error);
    if (object.empty()) {
        result.error = ENODEV;
        // A device udisks2 does not show gives ENODEV with the door present. Any other lookup
        // failure, such as no system bus or a failed call, marks the door absent.
        result.absent = error.rfind("udisks2 does not show", 0) != 0;
        result.message = error;
        return result;
    }
    Bus bus = OpenBus(result.message);
    if (!bus) {
        result.error = ENODEV;
        result.absent = true;
        return result;
    }
    BusError err;
    MessagePtr reply;
    int r = CallUdisks(bus.get(), object, kBlockIface, "OpenDevice",
                       interactive ? kInteractiveTimeoutUs : kTimeoutUs, err, reply, [&](sd_bus_message* m) {
                           const int a = sd_bus_message_append(m, "s", writable ? "rw" : "r");
                           return a < 0 ? a : AppendOptions(m, interactive);
                       });
    if (r < 0) {
        // Refusals become EACCES, a missing service ENODEV, and anything else EIO.
        result.error = NotAuthorized(err) ? EACCES : (ServiceMissing(err) ? ENODEV : EIO);
        result.absent = ServiceMissing(err);
        result.message = "udisks2 did not open " + devicePath + ": " + ErrorText(err, r);
        return result;
    }
    int fd = -1;
    // The reply carries a Unix descriptor ('h'). The copy below takes the lowest free number from
    // 3 up, away from standard input, output and error, and closes on exec.
    r = sd_bus_message_read_basic(reply.get(), 'h', &fd);
    if (r < 0 || fd < 0) {
        result.error = EIO;
        result.message = "udisks2 sent no descriptor for " + devicePath;
        return result;
    }
    // The descriptor belongs to the reply; keep a copy of our own.
    result.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (result.fd < 0) {
        result.error = errno;
        result.message = std::strerror(errno);
    }
    return result;
}

bool CUdisksClient::CallOnDevice(const std::string& devicePath, const char* iface, const char* method,
                                 const char* what, std::string& error) {
    // Unmount and Rescan always allow the authentication prompt, with its long timeout.
    const std::string object = ObjectPathOf(devicePath, error);
    if (object.empty()) return false;
    Bus bus = OpenBus(error);
    if (!bus) return false;
    BusError err;
    MessagePtr reply;
    const int r = CallUdisks(bus.get(), object, iface, method, kInteractiveTimeoutUs, err, reply,
                             [](sd_bus_message* m) { return AppendOptions(m, true); });
    if (r < 0) {
        error = std::string("udisks2 did not ") + what + " " + devicePath + ": " + ErrorText(err, r);
        return false;
    }
    return true;
}

bool CUdisksClient::Unmount(const std::string& devicePath, std::string& error) {
    return CallOnDevice(devicePath, kFilesystemIface, "Unmount", "unmount", error);
}

bool CUdisksClient::Rescan(const std::string& devicePath, std::string& error) {
    return CallOnDevice(devicePath, kBlockIface, "Rescan", "rescan", error);
}

} // namespace corvid
