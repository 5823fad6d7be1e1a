// The main window's lookups in the process catalogue.
#include "info/ProcessCatalogue.h"
#include "platform/ProgramFiles.h"
#include "shell/uKVMain.h"

#include <QAction>
#include <QToolBar>

int TKVMainFrm::ProcessOfPage(const QString& pageName) const
{
    // The current process is the fallback, so a page that names none changes nothing.
    return kv::processOfPage(pageName, FCurrentProcess);
}

QString TKVMainFrm::MovieFileOfProcess(int process) const
{
    const kv::ProcessEntry* row = kv::processEntry(process);
    if (!row)
        return QString();
    return kv::programFile(QLatin1String(row->movie));
}

void TKVMainFrm::ShowProcessSteps(int process)
{
    // One repaint for the whole change of buttons.
    FlashToolbar->setUpdatesEnabled(false);
    const kv::ProcessEntry* row = kv::processEntry(process);
    // An unknown process counts as zero steps, which hides the buttons below instead of leaving
    // old ones on show.
    const int n = row ? int(row->stepHints.size()) : 0;
    for (int k = 0; k < n; ++k) {
        const QString hint = kv::translatedStepHint(row->stepHints[k]);
        stages[k]->setToolTip(hint);
        stages[k]->setStatusTip(hint);
    }
    // Buttons past the last hint keep their old texts but are hidden: with three hints, 0 to 2
    // show and 3 and 4 do not.
    for (int k = 0; k < kv::kMaxSteps; ++k)
        stages[k]->setVisible(k < n);
    FlashToolbar->setUpdatesEnabled(true);
}
