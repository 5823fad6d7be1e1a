// The interface follows the user's languages; German and French cover every text.
#include "platform/Dialogs.h"
#include "platform/ErrorBox.h"
#include "platform/ProgramFiles.h"
#include "platform/Translations.h"
#include "shell/WorkArea.h"
#include "shell/uKVMain.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {
// The texts come in toolbar order, so comparing the list checks the order of the menus as well as
// their wording.
QStringList menuTitles(const TKVMainFrm& form)
{
    QStringList titles;
    for (QAction* a : form.menuToolbar->actions())
        titles << a->text();
    return titles;
}

// Reaches the translators that are children of the application object. findChildren returns a list
// of its own, so deleting a translator inside the loop does not disturb the iteration.
void removeTranslators()
{
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}
} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Error texts are dropped and dialogs are answered with false, so the tests run without a
        // user.
        kv::setErrorBoxSink([](const QString&, const QString&) {});
        kv::setDialogSink([](const QString&, const QString&) { return false; });
        kv::setProgramFolderForTesting(QStringLiteral(KV_PROGRAM_DIR));
        kv::setWorkAreaFailsForTesting(false);
    }

    // Qt Test calls this after every data row, also after a failed one. Without it, the German of
    // one row would still be installed when a later row expects English.
    void cleanup() { removeTranslators(); }

    void followsTheLanguageList_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("menus");
        const QStringList english{"File", "Edit", "Toolbars", "Tests", "Appearance", "Help"};
        QTest::newRow("German") << QStringList{"de-DE", "de"} << "de"
                                << QStringList{"Datei", "Bearbeiten", "Werkzeugleisten", "Tests", "Darstellung", "Hilfe"};
        QTest::newRow("French of Switzerland") << QStringList{"fr-CH"} << "fr"
                                               << QStringList{"Fichier", "Édition", "Barres d’outils", "Tests", "Apparence", "Aide"};
        // Dutch is passed over and the search goes on to the next entry, so the result is "de".
        QTest::newRow("a language without translation, then German") << QStringList{"nl-NL", "de"} << "de"
                                << QStringList{"Datei", "Bearbeiten", "Werkzeugleisten", "Tests", "Darstellung", "Hilfe"};
        // English ends the search although it installs nothing: the result is empty and the German
        // after it is not used. The next row gets the same empty result by running out of
        // languages.
        QTest::newRow("English before German keeps English") << QStringList{"en-GB", "de"} << "" << english;
        QTest::newRow("nothing translated") << QStringList{"nl"} << "" << english;
    }

    void followsTheLanguageList()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, installed);
        QFETCH(QStringList, menus);
        // The translator goes in before the form is built, so that it is there when the form sets
        // its texts.
        QCOMPARE(kv::installTranslations(*qApp, languages), installed);
        TKVMainFrm form;
        QCOMPARE(menuTitles(form), menus);
    }

    // The desktop's own setting (LANGUAGE=de, set for this test) reaches the program.
    void desktopLanguage()
    {
        QCOMPARE(kv::installTranslations(*qApp, QLocale().uiLanguages()), QStringLiteral("de"));
        TKVMainFrm form;
        QCOMPARE(form.Exit1->text(), QStringLiteral("Beenden"));
        // The tool tip is read after switching to process 2, which covers a text of the process
        // besides one of the menu.
        form.ShowProcess(2);
        QCOMPARE(form.stage1->toolTip(), QStringLiteral("Kunststoffgranulat in die Maschine füllen"));
    }

    // Every translatable text of the sources has a finished translation in each shipped file, and
    // the files are as the sources make them (nothing stale, nothing missing).
    void translationsAreCompleteAndCurrent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("German") << "kelvora_de.ts";
        QTest::newRow("French") << "kelvora_fr.ts";
    }

    void translationsAreCompleteAndCurrent()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString shipped = QStringLiteral(KV_TS_DIR "/") + file;
        const QString copy = dir.filePath(file);
        // lupdate rewrites the file it is given, so it works on a copy and the shipped file stays
        // as the reference for the count below.
        QVERIFY(QFile::copy(shipped, copy));
        QProcess lupdate;
        // With -no-obsolete, entries whose source text is gone are dropped instead of kept and
        // marked, which the count below relies on. New texts are added as unfinished.
        lupdate.start(QStringLiteral(KV_LUPDATE), {"-no-obsolete", "-locations", "none",
                                                   "@" KV_SOURCES_LIST, "-ts", copy});
        QVERIFY(lupdate.waitForFinished(120000));
        QCOMPARE(lupdate.exitCode(), 0);
        QFile updated(copy), original(shipped);
        QVERIFY(updated.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        const QByteArray text = updated.readAll();
        QVERIFY2(!text.contains("type=\"unfinished\""), "texts without translation; run the update_translations target and translate them");
        // A text gone from the sources leaves the updated file shorter than the shipped one.
        QVERIFY2(text.count("<message>") == original.readAll().count("<message>"),
                 "the .ts file holds texts the sources no longer have; run the update_translations target");
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
