// The Tests menu of the main window.
// Placeholder bodies: the Tests subsystem fills them in.
#include "shell/uKVMain.h"

void TKVMainFrm::BuildTestsMenu() {}
void TKVMainFrm::Alltopics1Click(QObject*) {}
void TKVMainFrm::OpenTest(const QSet<int>&) {}
