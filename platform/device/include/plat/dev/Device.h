#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/dev/Guid.h"

// Device-interface enumeration, exclusive open and the one synchronous control call: the
// stand-in for the platform's device set-up interface and device I/O. Drivers register as
// providers of an interface class; callers see only paths, handles and control buffers.
namespace plat::dev {

// One opened device, owned by the device layer between OpenDevice and CloseDevice.
class DeviceInstance {
public:
    virtual ~DeviceInstance() = default;
    // The same buffer carries the request in and the reply out. Returns false when the driver
    // refuses the request; *returned (when given) is the number of reply bytes.
    virtual bool Control(uint32_t code, void* buffer, uint32_t size, uint32_t* returned) = 0;
    // The base from which the driver's 32-bit area words are byte offsets (null when none).
    virtual uint8_t* SharedBase() = 0;
};

// A driver: lists its present devices by name and opens one by name.
class DeviceProvider {
public:
    virtual ~DeviceProvider() = default;
    // Names of the present devices, in interface-index order.
    virtual std::vector<std::string> DeviceNames() = 0;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<DeviceInstance> Open(const std::string& name) = 0;
};

// Registers (or replaces) the provider of an interface class.
void RegisterProvider(const Guid& interfaceClass, std::shared_ptr<DeviceProvider> provider);
// Removes the provider, if it is the one given. Devices already open stay usable.
void UnregisterProvider(const Guid& interfaceClass, const DeviceProvider* provider);

// Device paths of the present devices of the class, in interface-index order (empty when no
// provider is registered).
std::vector<std::string> EnumerateDeviceInterfaces(const Guid& interfaceClass);

struct DeviceObject;
using DeviceHandle = DeviceObject*;
inline constexpr DeviceHandle kInvalidDevice = nullptr;

// Opens a device for reading and writing, not shared: while a handle to the path is open, a
// second open of it fails. Returns kInvalidDevice on failure.
DeviceHandle OpenDevice(const std::string& path);
// Synchronous control call on one buffer, in and out. False on a bad handle or a refused request.
bool DeviceIoControl(DeviceHandle handle, uint32_t code, void* buffer, uint32_t size,
                     uint32_t* returned = nullptr);
// Base of the memory the device shares with the process; the frame-area words of its replies
// are byte offsets from it. Null for a bad handle or a device that shares nothing.
uint8_t* DeviceSharedBase(DeviceHandle handle);
// Closes the handle (null is ignored); the path can then be opened again.
void CloseDevice(DeviceHandle handle);

}  // namespace plat::dev
