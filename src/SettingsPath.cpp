// SettingsPath.cpp: where the settings file of the user lives, from the
// toolkit's standard folders.

#include "SettingsPath.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

std::string DefaultSettingsPath()
{
    // The toolkit's own instance, also before an application object exists.
    wxStandardPaths& paths = wxApp::GetValidTraits().GetStandardPaths();
#ifdef __WXMSW__
    const wxString folder = "Velmo";
#else
    // The XDG layout gives $XDG_CONFIG_HOME or ~/.config; the classic one
    // would give the home folder.
    const wxStandardPaths::FileLayout layout = paths.GetFileLayout();
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxString folder = "velmo";
#endif
    const wxString config = paths.GetUserConfigDir();
#ifndef __WXMSW__
    paths.SetFileLayout(layout);
#endif
    return wxFileName(config + wxFileName::GetPathSeparator() + folder, "settings.ini").GetFullPath().utf8_string();
}
