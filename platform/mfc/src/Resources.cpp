/*
 * Serves strings, bitmaps, icons and dialog templates by numeric id from a shared library opened
 * at run time. One process-wide pointer names the current library; every loader goes through it,
 * so Load and AfxSetResourceHandle come first, and until then the loaders return empty results.
 * The pointer does not own the library.
 */
#include "plat/mfc/Resources.h"

#include <dlfcn.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <filesystem>

namespace plat::mfc {
namespace {
ResourceLibrary* g_resources = nullptr;

// The bytes are decoded as a BMP file whatever the kind, so icons pass through here too. No
// library, no entry, zero length or a failed decode all give an invalid image, which callers test
// with IsOk.
wxImage ImageOf(int kind, int id) {
    if (!g_resources) return {};
    size_t size = 0;
    const void* data = g_resources->Find(kind, id, &size);
    if (!data || size == 0) return {};
    wxMemoryInputStream in(data, size);
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_BMP)) return {};
    return image;
}
}  // namespace

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    // Resolving links needs the file to exist; on an error the loader's own name for the module is
    // returned instead.
    auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}

ResourceLibrary* ResourceLibrary::Load(const std::string& fileName) {
    // Only a bare file name is taken: a path would let the caller point the module anywhere.
    if (fileName.empty() || fileName.find('/') != std::string::npos) return nullptr;
    // The address of a function in this module finds the folder this code was loaded from.
    std::string ownFolder = std::filesystem::path(ModulePathOf(reinterpret_cast<const void*>(&ModulePathOf)))
                                .parent_path()
                                .string();
    void* handle = nullptr;
    std::string loadedFrom;
    if (!ownFolder.empty()) {
        loadedFrom = ownFolder + "/" + fileName;
        handle = dlopen(loadedFrom.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // Second try: the bare name goes through the loader's normal search.
    if (!handle) {
        loadedFrom = fileName;
        handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle) return nullptr;
    auto find = reinterpret_cast<KvlResFindFn>(dlsym(handle, "KvlResFind"));
    if (!find) {
        dlclose(handle);
        return nullptr;
    }
    return new ResourceLibrary(handle, find, loadedFrom);
}

ResourceLibrary::~ResourceLibrary() {
    // Clearing the pointer first keeps the loaders from calling into an unloaded library.
    if (g_resources == this) g_resources = nullptr;
    dlclose(handle_);
}

const void* ResourceLibrary::Find(int kind, int id, size_t* size) const {
    // The lookup function gets a valid place for the size even when the caller passes null.
    size_t ignored = 0;
    return find_(kind, id, size ? size : &ignored);
}

void AfxSetResourceHandle(ResourceLibrary* library) { g_resources = library; }
ResourceLibrary* AfxGetResourceHandle() { return g_resources; }

wxString LoadString(int id) {
    if (!g_resources) return {};
    size_t size = 0;
    const void* data = g_resources->Find(KVL_RES_STRING, id, &size);
    if (!data) return {};
    return wxString::FromUTF8(static_cast<const char*>(data), size);
}

wxBitmap LoadBitmap(int id) {
    wxImage image = ImageOf(KVL_RES_BITMAP, id);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIcon LoadIcon(int id) {
    wxImage image = ImageOf(KVL_RES_ICON, id);
    wxIcon icon;
    if (image.IsOk()) icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

std::string LoadDialogTemplate(int id) {
    if (!g_resources) return {};
    size_t size = 0;
    const void* data = g_resources->Find(KVL_RES_DIALOG, id, &size);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// Id 110 gives "IDC_110", the name a template must give that control.
wxString ControlName(int id) { return wxString::Format("IDC_%d", id); }
wxString TemplateName(int id) { return wxString::Format("DLG_%d", id); }

}  // namespace plat::mfc
