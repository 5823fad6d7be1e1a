/*
 * Loads the toolbar pictures from the embedded resources at two sizes, sets up the help router and
 * publishes the object through DataMod.
 */
#include "shell/uDataMod.h"

#include <QDir>

TDataMod* DataMod = nullptr;

static void initResources() { Q_INIT_RESOURCE(resources); }

TDataMod::TDataMod(QObject* parent) : QObject(parent)
{
    initResources();
    // Sorting by file name fixes each picture's index; a renamed file can shift the others.
    QStringList sources = QDir(QStringLiteral(":/buttons")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (QString& s : sources)
        s.prepend(QStringLiteral(":/buttons/"));
    Buttons24 = std::make_unique<TPngImageList>(sources, 24);
    Buttons48 = std::make_unique<TPngImageList>(sources, 48);
    HelpRouter1 = new THelpRouter(this);
    HelpRouter1->helpType = THelpRouter::htHTMLhelp;
    HelpRouter1->CHMPopupTopics = QStringLiteral("CSHelp.txt");
    HelpRouter1->ValidateID = false;
    DataMod = this;
}

TDataMod::~TDataMod()
{
    if (DataMod == this)
        DataMod = nullptr;
}
