// The numbers the resource script and the code share: templates, icon, controls, commands.
// Plain #defines: the resource compiler reads this file too.
#pragma once

#define IDD_ABOUT 100
#define IDD_MAIN 103
#define IDI_APPLICATION_ICON 128

// The main window's controls (Execute and Exit are IDOK and IDCANCEL).
#define IDC_MIDI_IN_LIST 1000
#define IDC_MIDI_OUT_LIST 1001
#define IDC_PROGRESS 1002
#define IDC_STATUS_LINE 1003
#define IDC_RESCAN 1004
#define IDC_PICTURE 1005
#define IDC_STEP_COUNTER 1006
#define IDC_VERSION_CHECK 1007
#define IDC_DEVICE_MESSAGE 1008

// The About box's controls: the program's title, and the one-line notice.
#define IDC_ABOUT_TITLE 1003
#define IDC_ABOUT_NOTICE 1009

// The About entry of the main window's system menu.
#define IDM_ABOUT 0x0010
