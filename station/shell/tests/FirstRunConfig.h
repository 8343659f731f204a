/*
 * Gives a test its own copy of two shipped settings files, so that keys can be changed and read
 * back without touching the originals.
 */
#pragma once

#include <filesystem>

#include <gtest/gtest.h>
#include <wx/string.h>

#include "SettingsValue.h"
#include "TestSupport.h"
#include "XmlSettingsFile.h"

// A temporary config folder with copies of the two shipped files the first-run settings touch.
class FirstRunConfig {
protected:
    FirstRunConfig()
    {
        std::filesystem::create_directory(m_root / "config");
        // copy_file throws if a shipped file is absent, so setup fails early.
        for (const char* name : {"SysBase.xml", "NetBase.xml"})
            std::filesystem::copy_file(std::filesystem::path(DVR_SHIPPED_CONFIG) / name, m_root / "config" / name);
    }

    wxString Folder() const { return wxString::FromUTF8((m_root / "config").string()); }
    wxString PathOf(const char* name) const { return wxString::FromUTF8((m_root / "config" / name).string()); }

    // A failed ASSERT ends this helper, not the test calling it.
    void Set(const char* file, const char* section, const char* key, const char* value)
    {
        XmlSettingsFile settings;
        ASSERT_TRUE(settings.Load(PathOf(file)));
        ASSERT_TRUE(settings.SetValue(section, key, value));
        ASSERT_TRUE(settings.Save());
    }

    wxString Get(const char* file, const char* section, const char* key) const
    {
        // Loaded afresh for each call, so the answer comes from disk; "<missing>" sets an absent
        // key apart from an empty one.
        XmlSettingsFile settings;
        settings.Load(PathOf(file));
        return settings_value::Text(settings, section, key, "<missing>");
    }

    TempFolder m_root;
};
