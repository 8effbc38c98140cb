// Kirlo for Windows: prepares mascots for the Dorvik launcher. One window, started on its
// menu screen.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "win32/rgn_make_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The picture reader's Imaging Component needs COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 1;
    {
        kirlo::rgn_make window;
        if (window.Create(instance, show)) status = window.Run();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
