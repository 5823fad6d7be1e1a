// The Tests menu of the main window and the launcher of the test window.
#include "shell/uKVMain.h"

#include "platform/Dialogs.h"
#include "platform/ErrorBox.h"
#include "platform/ProgramFiles.h"
#include "tests/TopicTest.h"
#include "tests/ewb_Questions.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>

void TKVMainFrm::BuildTestsMenu()
{
    if (!kv::fileExists(FQuestionFile))
        return;
    QFile file(FQuestionFile);  // closed on every path by its destructor
    kv::openForReading(file);
    if (kv::readInt32(file) != QuestionBankSignature)
        throw EBadFile(FQuestionFile);
    TTopicHeader header;
    header.LoadFromStream(file);
    for (int i = 0; i < header.Topics.size(); ++i) {
        auto* item = new QAction(header.Topics[i], this);
        item->setData(i);  // the tag
        item->setObjectName(QStringLiteral("TopicItem%1").arg(i));
        connect(item, &QAction::triggered, this, [this, item] {
            kv::guarded(this, [&] { Alltopics1Click(item); });
        });
        // A question can name only topics 0..255: a later line would open the test of another
        // topic (its number modulo 256), so its item is listed but cannot be chosen.
        if (i >= TTopicSet::MaxTopics) {
            item->setEnabled(false);
            item->setStatusTip(tr("No question can belong to this topic."));
        }
        Test1->addAction(item);
    }
}

void TKVMainFrm::Alltopics1Click(QObject* Sender)
{
    if (Sender == Alltopics1) {
        OpenTest({});
        return;
    }
    const auto* item = qobject_cast<QAction*>(Sender);
    const int tag = item ? item->data().toInt() : 0;
    OpenTest({tag & 0xFF});
}

void TKVMainFrm::OpenTest(const QSet<int>& filter)
{
    // The bank in use: the installed one, or the one the program was started with.
    if (!kv::fileExists(FQuestionFile)) {
        kv::showError(this, tr("File of test questions not found."));
        return;
    }
    TTopicSet topics;
    for (int t : filter)
        topics.include(t);
    const QRect screen(LeftTW->mapToGlobal(QPoint(0, 0)), LeftTW->size());
    // A failure while the window reads the bank leaves here for the standard error box.
    QPointer<TTestFrm> form = new TTestFrm(nullptr, topics, FQuestionFile, screen);
    try {
        form->exec();
    } catch (...) {
        // Showing the window failed: it is released and nothing is reported.
        delete form.data();
    }
    // Closed, the window releases itself.
}

void TKVMainFrm::OpenBankFile(const QString& path)
{
    FQuestionFile = path;
    for (QAction* item : Test1->actions()) {
        if (item != Alltopics1) {
            Test1->removeAction(item);
            delete item;
        }
    }
    BuildTestsMenu();
    Alltopics1Click(Alltopics1);
}
