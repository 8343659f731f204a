#pragma once

#include <memory>

#include <wx/app.h>
#include <wx/intl.h>

#include "plat/NamedObjects.h"

class MainLayout;

#include "Recbase.h"

// The station program: its whole run happens in the start-up routine, which brings up the
// engine and runs the main window modally until the operator exits.
class VORIMApp : public wxApp {
public:
    VORIMApp();
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

private:
    void InitLocale();
    // The start-up steps and the run; the process's exit status.
    int RunStation();

    wxLocale m_locale;
    wxString m_programDir;
    int m_engineReady = 0;
    int m_exitCode = 1;
    plat::NamedMutex m_instance;
    plat::NamedMutex m_workFolderLock;
    std::unique_ptr<MainLayout> m_layout;
};

// The engine's draw-background callback; user is the display panel.
void OnDrawBackground(void* user, HDC* dc, RECT* area);
