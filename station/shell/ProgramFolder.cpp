/*
 * Finds the folder of the running executable through the /proc/self/exe link, falling back to the
 * working directory when that cannot be read.
 */
#include "ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include <wx/filefn.h>

wxString ProgramFolder()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return wxGetCwd();
    return wxString::FromUTF8(exe.parent_path().string());
}

wxString ProgramBeside(const wxString& name)
{
    return ProgramFolder() + "/" + name;
}
