#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "plat/com/Unknown.h"

namespace plat::com {

inline constexpr Guid IID_IClientSite{0x6B1A3C20, 0x51D4, 0x4E8F, {0x9A, 0x02, 0x3D, 0x7C, 0x18, 0xE5, 0x40, 0x11}};
inline constexpr Guid IID_IEmbeddedControl{0x6B1A3C21, 0x51D4, 0x4E8F, {0x9A, 0x02, 0x3D, 0x7C, 0x18, 0xE5, 0x40, 0x11}};
inline constexpr Guid IID_IPersistProperties{0x6B1A3C22, 0x51D4, 0x4E8F, {0x9A, 0x02, 0x3D, 0x7C, 0x18, 0xE5, 0x40, 0x11}};

// What the container offers the control: the display name of its moniker, which for a browser
// is the URL of the page that embeds the control.
class IClientSite {
public:
    virtual std::string GetContainerDisplayName() = 0;

protected:
    virtual ~IClientSite() = default;
};

// The part of an embedded control's interface a host calls, in this order: client site first
// (the control asks for it before its window exists), then the window, then its destruction.
class IEmbeddedControl : public IUnknown {
public:
    // Verb of the framework's "Properties" command.
    static constexpr int kVerbProperties = 0xFE41;

    virtual HRESULT SetClientSite(IClientSite* site) = 0;
    // parentWindow is the host's native window object (a wxWindow*). Returns the control's
    // creation result: 0 when the window stands, -1 when creation failed.
    virtual int CreateControlWindow(void* parentWindow, int x, int y, int width, int height) = 0;
    virtual void DestroyControlWindow() = 0;
    virtual HRESULT DoVerb(int verb, void* parentWindow) = 0;
};

// Named property values as a container persists them for a control (a page's parameters).
using PropertyBag = std::map<std::string, std::string>;

// A control's persisted properties: a new control's defaults, loading from and saving to a bag.
class IPersistProperties : public IUnknown {
public:
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(const PropertyBag& bag) = 0;
    virtual HRESULT Save(PropertyBag& bag) = 0;
};

}  // namespace plat::com
