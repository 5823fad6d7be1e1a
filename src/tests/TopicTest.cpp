#include "tests/TopicTest.h"

#include "platform/Dialogs.h"
#include "platform/EmbeddedWB.h"
#include "platform/ErrorBox.h"
#include "platform/PrintJob.h"
#include "platform/ProgramFiles.h"
#include "shell/uDataMod.h"
#include "platform/Accessibility.h"
#include "tests/AnswerStrip.h"
#include "tests/AnswerStripAccess.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

QString questionTemplatePath()
{
    return kv::programFile(QStringLiteral("questions\\qtemplate.html"));
}

// ---- answer strip box -------------------------------------------------------------------

TAnswerStripBox::TAnswerStripBox(TTestFrm* form, QWidget* parent) : QWidget(parent), m_form(form)
{
    setObjectName(QStringLiteral("AnsPic"));
    setFixedSize(302, 30);
    setMouseTracking(true);
    // Reached with Tab only: a click works the strip without the keyboard frame round a cell,
    // so the strip a mouse user sees stays as it always was.
    setFocusPolicy(Qt::TabFocus);
    kv::installAnswerStripAccessibility();
    setAccessibleName(QCoreApplication::translate("TTestFrm", "Answers"));
    setAccessibleDescription(QCoreApplication::translate(
        "TTestFrm", "One cell per question. Arrow keys move between the cells; once the test is "
                    "over, Enter asks a question marked wrong again."));
}

QString TAnswerStripBox::cellName(int index) const
{
    if (index < 0 || index >= m_form->count())
        return {};
    const uint8_t state = m_form->FQuestions[size_t(index)]->AnswerState;
    const QString number = QString::number(index + 1);
    if (state == TEWBQuestion::AnsweredRight)
        return QCoreApplication::translate("TTestFrm", "Question %1: right").arg(number);
    if (state == TEWBQuestion::AnsweredWrong)
        return QCoreApplication::translate("TTestFrm", "Question %1: wrong").arg(number);
    return QCoreApplication::translate("TTestFrm", "Question %1: not answered").arg(number);
}

QRect TAnswerStripBox::cellRect(int index) const
{
    return QRect(index * kv::kAnswerCellWidth, 0, kv::kAnswerCellWidth, height());
}

void TAnswerStripBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_form->AnsPicPaint(painter);
    if (hasFocus() && m_keyboardFrame && m_form->count() > 0) {
        // The keyboard's cell, framed the way the platform frames a focused item.
        painter.setPen(QPen(palette().highlight().color(), 2, Qt::DotLine));
        painter.drawRect(cellRect(m_focusCell).adjusted(2, 2, -2, -2));
    }
}

void TAnswerStripBox::keyPressEvent(QKeyEvent* event)
{
    const int last = m_form->count() - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        moveFocusTo(m_focusCell - 1);
        break;
    case Qt::Key_Right:
        moveFocusTo(m_focusCell + 1);
        break;
    case Qt::Key_Home:
        moveFocusTo(0);
        break;
    case Qt::Key_End:
        moveFocusTo(last);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        // The middle of the cell, as a click on it would report.
        const int x = m_focusCell * kv::kAnswerCellWidth + kv::kAnswerCellWidth / 2;
        kv::guarded(m_form, [&] { m_form->AnsPicMouseDown(x); });
        break;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    m_keyboardFrame = true;
    update();
    event->accept();
}

void TAnswerStripBox::moveFocusTo(int cell)
{
    const int last = m_form->count() - 1;
    if (last < 0)
        return;
    m_focusCell = qBound(0, cell, last);
    update();
    kv::announceAnswerCellFocus(this);
}

void TAnswerStripBox::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The frame marks the keyboard's cell once the keyboard is in use here, not when the window
    // merely hands its first focus to the strip.
    m_keyboardFrame = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    moveFocusTo(m_focusCell);
}

void TAnswerStripBox::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_keyboardFrame = false;
    update();
}

void TAnswerStripBox::mouseMoveEvent(QMouseEvent* event)
{
    m_form->AnsPicMouseMove(int(event->position().x()));
}

void TAnswerStripBox::mousePressEvent(QMouseEvent* event)
{
    m_form->AnsPicMouseDown(int(event->position().x()));
}

// ---- the window -------------------------------------------------------------------------

TTestFrm::TTestFrm(QWidget* owner, TTopicSet filter, const QString& bankPath, const QRect& screenRect)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("TestFrm"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    resize(484, 464);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TBXDock1 = new QWidget(this);
    TBXDock1->setObjectName(QStringLiteral("TBXDock1"));
    TBXDock1->setFixedHeight(34);
    auto* dockLayout = new QHBoxLayout(TBXDock1);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    TestToolbar = new QToolBar(TBXDock1);
    TestToolbar->setObjectName(QStringLiteral("TestToolbar"));
    TestToolbar->setMovable(false);
    TestToolbar->setFloatable(false);
    TestToolbar->setIconSize(QSize(24, 24));
    TestToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    dockLayout->addWidget(TestToolbar);
    AnsPic = new TAnswerStripBox(this, TestToolbar);
    TBControlItem1 = TestToolbar->addWidget(AnsPic);
    CloseBtn = TestToolbar->addAction(QCoreApplication::translate("TTestFrm", "Close"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    PrintBtn = TestToolbar->addAction(QCoreApplication::translate("TTestFrm", "Print"));
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    // The data module exists whenever a test can be opened from the menu; a window made
    // without it simply has buttons without pictures.
    if (DataMod && DataMod->Buttons24) {
        CloseBtn->setIcon(DataMod->Buttons24->icon(11));
        PrintBtn->setIcon(DataMod->Buttons24->icon(6));
    }
    connect(CloseBtn, &QAction::triggered, this, [this] { kv::guarded(this, [this] { CloseBtnClick(); }); });
    connect(PrintBtn, &QAction::triggered, this, [this] { kv::guarded(this, [this] { PrntBtnClick(); }); });
    layout->addWidget(TBXDock1);

    Viewer = new TEmbeddedWB(this);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    connect(Viewer, &TEmbeddedWB::BeforeNavigate2, this, [this](const QUrl& url, bool* cancel) {
        kv::guarded(this, [&] { ViewerBeforeNavigate2(url, cancel); });
    });
    connect(Viewer, &TEmbeddedWB::DocumentComplete, this, [this](const QUrl& url) {
        kv::guarded(this, [&] { ViewerDocumentComplete(url); });
    });
    PrintEWB = new TEmbeddedWB(this);
    PrintEWB->setObjectName(QStringLiteral("PrintEWB"));
    connect(PrintEWB, &TEmbeddedWB::DocumentComplete, this, [this](const QUrl& url) {
        kv::guarded(this, [&] { PrintEWBDocumentComplete(url); });
    });
    // A sheet that cannot load (the template gone) is loaded again by the next Print click.
    connect(PrintEWB, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (!ok) {
            m_sheet = SheetState::NotLoaded;
            m_printAsked = false;
        }
    });

    Viewer->setAccessibleName(QCoreApplication::translate("TTestFrm", "Question"));
    Viewer->setAccessibleDescription(QCoreApplication::translate(
        "TTestFrm", "The question and its answers. Press A to E to choose an answer, or Tab to an "
                    "answer and press Enter."));
    // The letters answer wherever the focus is in the window, as the page's buttons would.
    for (QChar letter : {u'A', u'B', u'C', u'D', u'E'}) {
        auto* key = new QShortcut(QKeySequence(QString(letter)), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, letter] {
            kv::guarded(this, [&] { ChooseAnswerByKey(letter); });
        });
    }
    kv::describeToolbarButtons(TestToolbar);
    // The question first, then the strip and the buttons.
    setTabOrder(Viewer, AnsPic);

    // Construction order as the window has always done it: the template is requested before
    // the bank is read, and loads once the window runs its message loop.
    Viewer->NavigateToPath(questionTemplatePath());
    layout->addWidget(Viewer, 1);
    PrintEWB->setGeometry(0, 0, 0, 0);
    LoadTest(bankPath, filter);
    // The question sheet is laid out while the test is taken, so that Print has only to
    // write it out: the questions and their order are fixed from here on.
    m_sheet = SheetState::Loading;
    PrintEWB->NavigateToPath(questionTemplatePath());
    m_outerBounds = screenRect;
    setGeometry(screenRect);
    setWindowTitle(QCoreApplication::translate("TTestFrm", "Test"));
}

TTestFrm::~TTestFrm()
{
    FormDestroy();
}

void TTestFrm::FormShow() {}

void TTestFrm::FormClose()
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void TTestFrm::FormDestroy()
{
    FQuestions.clear();
}

void TTestFrm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QDialog::closeEvent(event);
}

// The caller's rectangle is the window's outer bounds; the frame is known only once shown.
void TTestFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    if (!frame.isNull() && m_outerBounds.isValid())
        setGeometry(m_outerBounds.marginsRemoved(frame));
    FormShow();
}

void TTestFrm::DrawAnswerStrip()
{
    AnsPic->update();
}

void TTestFrm::AnsPicPaint(QPainter& painter)
{
    painter.drawImage(0, 0, AnswerStripImage());
}

void TTestFrm::AnsPicMouseMove(int X)
{
    AnsPic->setCursor(CellCanBeReasked(X) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TTestFrm::AnsPicMouseDown(int X)
{
    ReaskCell(X);
}

void TTestFrm::ShowQuestion(int index)
{
    if (index < 0 || index >= count())
        return;
    // The question's HTML goes into the page exactly as it is made; the window's description
    // tells a screen-reader user that the letters A to E answer. The answer buttons are pictures
    // with no text of their own, so once the HTML is in, each gets a spoken label naming its
    // letter and the answer beside it.
    const QString label = QCoreApplication::translate("TTestFrm", "Answer %1: %2");
    QPointer<TEmbeddedWB> viewer = Viewer;
    Viewer->SetElementInnerHtml(QStringLiteral("question"), FQuestions[size_t(index)]->ScreenHTML(index),
                                [viewer, label](bool inserted) {
        if (!inserted || !viewer)
            return;
        // The pattern travels as JSON so that no translation can change what the script does.
        const QString arg = QString::fromUtf8(QJsonDocument(QJsonArray{label}).toJson(QJsonDocument::Compact));
        viewer->page()->runJavaScript(
            QStringLiteral("(function(p){document.querySelectorAll('#question div.ans > a').forEach(function(a){"
                           "var t=(a.parentNode.textContent||'').trim();var h=a.getAttribute('href');"
                           "a.setAttribute('aria-label',p[0].replace('%1',function(){return h;})"
                           ".replace('%2',function(){return t;}));});})(")
            + arg + QStringLiteral(")"));
    });
}

void TTestFrm::ChooseAnswerByKey(QChar letter)
{
    if (letter < u'A' || letter > u'E')
        return;
    // The page's own link is clicked, so the answer takes the one road every answer takes.
    Viewer->page()->runJavaScript(
        QStringLiteral("(function(){var a=document.querySelector('#question div.ans > a[href=\"%1\"]');"
                       "if(a)a.click();})();").arg(letter));
}

void TTestFrm::ShowResult(bool allCorrect)
{
    const QString text = allCorrect
        ? QStringLiteral("<p>") + QCoreApplication::translate("TTestFrm", "All answers correct")
            + QStringLiteral("</p>")
        : QStringLiteral("<p>") + QCoreApplication::translate("TTestFrm", "Some answers are wrong.")
            + QStringLiteral("</p><p>")
            + QCoreApplication::translate("TTestFrm",
                                          "To try the question again, click on the questions marked with X.")
            + QStringLiteral("</p>");
    Viewer->SetElementInnerHtml(QStringLiteral("question"), text);
}

void TTestFrm::NoQuestionsFound()
{
    kv::showInformation(nullptr, QCoreApplication::translate("TTestFrm", "No questions found"));
}

void TTestFrm::ViewerBeforeNavigate2(const QUrl& url, bool* Cancel)
{
    if (AnswerNavigation(url))
        *Cancel = true;
}

void TTestFrm::ViewerDocumentComplete(const QUrl&)
{
    // A test page is answered by its buttons, not read and copied.
    Viewer->page()->runJavaScript(QStringLiteral("document.documentElement.style.userSelect='none';"));
    ShowQuestion(FCurrent);
}

void TTestFrm::CloseBtnClick()
{
    close();
}

void TTestFrm::PrntBtnClick()
{
    // One print at a time: a click while the sheet is on its way, or while its preview is
    // open, brings that one forward.
    if (kv::PrintJob* pending = kv::PrintJob::pendingFor(this)) {
        pending->bringForward();
        return;
    }
    if (m_printAsked)
        return;
    m_printAsked = true;
    if (m_sheet == SheetState::Filled) {
        openPrintPreview();
    } else if (m_sheet == SheetState::NotLoaded) {
        m_sheet = SheetState::Loading;
        PrintEWB->NavigateToPath(questionTemplatePath());
    }
    // Loading: the preview follows once the sheet is in place.
}

void TTestFrm::PrintEWBDocumentComplete(const QUrl&)
{
    QPointer<TTestFrm> self(this);
    FillPrintPage([self] {
        if (!self)
            return;
        self->m_sheet = SheetState::Filled;
        // The print starts from the event loop, not inside the browser's script callback.
        if (self->m_printAsked)
            QTimer::singleShot(0, self, [self] { kv::guarded(self, [&] { self->openPrintPreview(); }); });
    });
}

void TTestFrm::FillPrintPage(std::function<void()> done)
{
    QString text;
    for (int k = 1; k <= count(); ++k)
        text += FQuestions[size_t(k - 1)]->PrintHTML(k);
    PrintEWB->SetElementInnerHtml(QStringLiteral("question"), text, [done](bool) {
        if (done)
            done();
    });
}

void TTestFrm::openPrintPreview()
{
    m_printAsked = false;
    const QString title = PrintEWB->title();
    const QUrl address = PrintEWB->url();
    kv::PrintJob::previewWebPage(this, PrintEWB->page(),
                                 {title.isEmpty() ? address.toDisplayString() : title,
                                  address.toDisplayString(), QDate::currentDate()});
}
