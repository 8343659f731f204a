#pragma once
#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/string.h>

#include <string>

#include "plat/mfc/ResourceAbi.h"

namespace plat::mfc {

// A loaded resource library (the module's resource handle).
class ResourceLibrary {
public:
    // Loads by bare file name: first from the folder of the module that holds this code (a
    // bare name on this platform would not look there), then by the loader's default search.
    // Null when the library cannot be loaded or lacks the lookup function.
    static ResourceLibrary* Load(const std::string& fileName);
    ~ResourceLibrary();
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;

    const void* Find(int kind, int id, size_t* size) const;
    const std::string& Path() const { return path_; }

private:
    ResourceLibrary(void* handle, KvlResFindFn find, std::string path)
        : handle_(handle), find_(find), path_(std::move(path)) {}
    void* handle_;
    KvlResFindFn find_;
    std::string path_;
};

// The library every resource request of the module goes to (none until set).
void AfxSetResourceHandle(ResourceLibrary* library);
ResourceLibrary* AfxGetResourceHandle();

// Resources by numeric id; empty text or invalid pictures when the id or library is missing.
wxString LoadString(int id);
wxBitmap LoadBitmap(int id);
wxIcon LoadIcon(int id);
std::string LoadDialogTemplate(int id);

// Name of the numeric control id inside templates: "IDC_<id>"; of a template: "DLG_<id>".
wxString ControlName(int id);
wxString TemplateName(int id);

// Full path of the module (shared library or program) that holds the given address.
std::string ModulePathOf(const void* address);

}  // namespace plat::mfc
