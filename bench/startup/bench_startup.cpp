// One start-up, ended as soon as the index page is loaded and the window has painted.
//   kvbench_startup app PROGRAM_FOLDER      the main window as the program builds it
//   kvbench_startup minimal PROGRAM_FOLDER  a bare web view loading the same index page
#include "platform/EmbeddedWB.h"
#include "platform/ProgramFiles.h"
#include "shell/uDataMod.h"
#include "shell/uKVMain.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kvbench_startup app|minimal PROGRAM_FOLDER\n");
        return 2;
    }
    const QString mode = QString::fromLatin1(argv[1]);
    kv::setProgramFolderForTesting(QString::fromLocal8Bit(argv[2]));
    auto finish = [] { QTimer::singleShot(0, qApp, [] { QApplication::exit(0); }); };

    std::unique_ptr<QWidget> window;
    std::unique_ptr<TDataMod> data;
    if (mode == QLatin1String("app")) {
        auto form = std::make_unique<TKVMainFrm>();
        data = std::make_unique<TDataMod>();
        form->ApplyButtonImages(*data->Buttons24);
        QObject::connect(form->EWB, &QWebEngineView::loadFinished, qApp, finish);
        form->FSettingsLoaded = false; // a benchmark must not touch the user's settings
        window = std::move(form);
    } else {
        auto view = std::make_unique<QWebEngineView>();
        view->resize(631, 512);
        QObject::connect(view.get(), &QWebEngineView::loadFinished, qApp, finish);
        view->load(QUrl::fromLocalFile(kv::programFile(QStringLiteral("HTML\\index.html"))));
        window = std::move(view);
    }
    window->show();
    const int rc = app.exec();
    window->hide();
    return rc;
}
