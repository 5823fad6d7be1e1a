// User settings of the main window.
// Placeholder bodies: the settings store fills them in.
#include "shell/uKVMain.h"

bool TKVMainFrm::LoadSettings() { return false; }
void TKVMainFrm::SaveSettings() {}
void TKVMainFrm::ReadIniFile() {}
