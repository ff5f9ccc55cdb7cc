// The main window as assistive tools see it: its controls, without the two port lists, which
// are never shown and only hold the port names.
#pragma once

namespace rqt60 {

// Installs, once per program, the accessibility factory that gives CVx9UpdatorDlg its
// interface. Called before the first window is constructed.
void InstallMainDialogAccessibility();

}  // namespace rqt60
