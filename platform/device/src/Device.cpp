/*
 * Routes calls from a device path or handle to the driver behind it, through one process-wide
 * table guarded by a single mutex. The text before a path's first backslash is parsed as the class
 * that picks the provider, and the rest is handed to that provider as the device name. Opening
 * claims the path, asks the provider, then records the handle; closing takes back the handle, the
 * instance and the path, in that order. Listing, opening, control and closing call into the driver
 * with the mutex released.
 */
#include "plat/dev/Device.h"

#include <map>
#include <mutex>
#include <set>

namespace plat::dev {

struct DeviceObject {
    std::string path;
    std::unique_ptr<DeviceInstance> instance;
};

namespace {

// A device path is "<interface class>\<device name>", so a path names its provider.
constexpr char kPathSeparator = '\\';

// openPaths also holds a path whose open is still under way, so an entry there may briefly have no
// matching member in handles.
struct Registry {
    std::mutex mutex;
    std::map<Guid, std::shared_ptr<DeviceProvider>> providers;
    std::set<std::string> openPaths;
    std::set<DeviceObject*> handles;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Looks the pointer up without dereferencing it, so a handle that was already closed can be asked
// about. The lock is gone on return, so a handle must not be closed while another call on it is
// running.
bool IsOpenHandle(Registry& r, DeviceHandle handle) {
    std::lock_guard lock(r.mutex);
    return handle && r.handles.count(handle) != 0;
}

}  // namespace

void RegisterProvider(const Guid& interfaceClass, std::shared_ptr<DeviceProvider> provider) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.providers[interfaceClass] = std::move(provider);
}

void UnregisterProvider(const Guid& interfaceClass, const DeviceProvider* provider) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.providers.find(interfaceClass);
    // Comparing pointers keeps a provider that was replaced earlier from removing its successor
    // when it unregisters late.
    if (it != r.providers.end() && it->second.get() == provider) r.providers.erase(it);
}

std::vector<std::string> EnumerateDeviceInterfaces(const Guid& interfaceClass) {
    std::shared_ptr<DeviceProvider> provider;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.providers.find(interfaceClass);
        if (it == r.providers.end()) return {};
        // This shared copy keeps the provider alive through DeviceNames, even if it is
        // unregistered once the lock is released.
        provider = it->second;
    }
    std::vector<std::string> paths;
    for (const std::string& name : provider->DeviceNames())
        paths.push_back(interfaceClass.ToString() + kPathSeparator + name);
    return paths;
}

DeviceHandle OpenDevice(const std::string& path) {
    const size_t separator = path.find(kPathSeparator);
    if (separator == std::string::npos) return kInvalidDevice;
    const std::optional<Guid> interfaceClass = Guid::Parse(std::string_view(path).substr(0, separator));
    if (!interfaceClass) return kInvalidDevice;
    const std::string name = path.substr(separator + 1);

    Registry& r = TheRegistry();
    std::shared_ptr<DeviceProvider> provider;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.providers.find(*interfaceClass);
        if (it == r.providers.end()) return kInvalidDevice;
        // Claim the path before opening, so two racing opens cannot both succeed.
        if (!r.openPaths.insert(path).second) return kInvalidDevice;
        provider = it->second;
    }
    std::unique_ptr<DeviceInstance> instance;
    try {
        instance = provider->Open(name);
    } catch (...) {
        // A driver that could not open (out of memory) leaves the device free for a later open.
        std::lock_guard lock(r.mutex);
        r.openPaths.erase(path);
        throw;
    }
    std::lock_guard lock(r.mutex);
    if (!instance) {
        r.openPaths.erase(path);
        return kInvalidDevice;
    }
    auto* object = new DeviceObject{path, std::move(instance)};
    r.handles.insert(object);
    return object;
}

bool DeviceIoControl(DeviceHandle handle, uint32_t code, void* buffer, uint32_t size, uint32_t* returned) {
    if (returned) *returned = 0;
    // The call itself runs unlocked: a driver may block in it (a poll waits for new data).
    if (!IsOpenHandle(TheRegistry(), handle) || !buffer) return false;
    return handle->instance->Control(code, buffer, size, returned);
}

uint8_t* DeviceSharedBase(DeviceHandle handle) {
    if (!IsOpenHandle(TheRegistry(), handle)) return nullptr;
    return handle->instance->SharedBase();
}

void CloseDevice(DeviceHandle handle) {
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        // Erasing the handle first makes a second close of it do nothing.
        if (!handle || r.handles.erase(handle) == 0) return;
    }
    // Copied because the delete below destroys the object's own string, while the path must stay
    // claimed until the instance is gone.
    const std::string path = handle->path;
    delete handle;  // the driver's instance releases what it holds
    std::lock_guard lock(r.mutex);
    r.openPaths.erase(path);
}

}  // namespace plat::dev
