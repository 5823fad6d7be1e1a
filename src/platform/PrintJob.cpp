#include "platform/PrintJob.h"

#include "platform/ErrorBox.h"
#include "platform/PrintPreviewWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QMainWindow>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QStatusBar>
#include <QWebEnginePage>

#include <algorithm>

namespace kv {

namespace {

constexpr auto kJobName = "kvPrintJob";
constexpr double kPointsPerInch = 72.0;
constexpr double kMmPerInch = 25.4;
constexpr double kBandPointSize = 9.0;

// The status bar where the program reports its work: the asking window's own, else the main
// window's (the test window has none and sits over the main window).
QStatusBar* statusBarFor(QWidget* owner)
{
    if (auto* main = qobject_cast<QMainWindow*>(owner ? owner->window() : nullptr))
        return main->statusBar();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
            return main->statusBar();
    return nullptr;
}

QString elided(const QFontMetricsF& metrics, const QString& text, double width)
{
    return width <= 0 ? QString() : metrics.elidedText(text, Qt::ElideMiddle, width);
}

} // namespace

QPageLayout printPageLayout()
{
    const QPageSize paper = QPrinter().pageLayout().pageSize();
    return QPageLayout(paper, QPageLayout::Portrait,
                       QMarginsF(kPrintMarginMm, kPrintMarginMm, kPrintMarginMm, kPrintMarginMm),
                       QPageLayout::Millimeter);
}

PrintJob::PrintJob(QWidget* owner, const PrintSubject& subject)
    : QObject(owner), m_owner(owner), m_subject(subject)
{
    setObjectName(QLatin1String(kJobName));
    if (!m_subject.date.isValid())
        m_subject.date = QDate::currentDate();
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageLayout(printPageLayout());
    // The pages carry their margins already: the header and footer are printed inside them.
    m_printer->setFullPage(true);
    m_printer->setDocName(m_subject.title);
}

PrintJob::~PrintJob()
{
    stopPreparing();
    // The preview draws through this job; it goes first.
    delete m_dialog.data();
}

PrintJob* PrintJob::pendingFor(const QWidget* owner)
{
    return owner ? owner->findChild<PrintJob*>(QLatin1String(kJobName), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

PrintJob* PrintJob::previewWebPage(QWidget* owner, QWebEnginePage* page, const PrintSubject& subject)
{
    if (PrintJob* pending = pendingFor(owner)) {
        pending->bringForward();
        return nullptr;
    }
    auto* job = new PrintJob(owner, subject);
    job->startPreparing();
    QPointer<PrintJob> guard(job);
    // The browser must not lose the page while it writes it out: closing the window that
    // shows it would otherwise tear the page down under the writer and end the program. The
    // page is held apart from its view until the PDF has come, then handed back, or let go
    // if the view has gone meanwhile.
    QPointer<QObject> owningView = page->parent();
    QPointer<QWebEnginePage> held(page);
    page->setParent(nullptr);
    page->printToPdf([guard, held, owningView](const QByteArray& pdf) {
        if (held) {
            if (owningView)
                held->setParent(owningView);
            else
                held->deleteLater();
        }
        if (guard) // else the window closed meanwhile
            guard->pdfReady(pdf);
    }, printPageLayout());
    return job;
}

PrintJob* PrintJob::previewPicture(QWidget* owner, const PrintSubject& subject,
                                   std::function<QImage(QSize)> drawPicture)
{
    if (PrintJob* pending = pendingFor(owner)) {
        pending->bringForward();
        return nullptr;
    }
    auto* job = new PrintJob(owner, subject);
    job->m_drawPicture = std::move(drawPicture);
    job->startPreparing();
    // The preview opens from the event loop, so the busy cursor and the message get shown and
    // the caller (often a script of the movie) has finished first.
    QMetaObject::invokeMethod(job, [job] { job->showPreview(); }, Qt::QueuedConnection);
    return job;
}

void PrintJob::startPreparing()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_cursorSet = true;
    m_statusBar = statusBarFor(m_owner);
    if (m_statusBar)
        m_statusBar->showMessage(QStringLiteral("Preparing the print preview..."));
}

void PrintJob::stopPreparing()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    if (m_statusBar) {
        m_statusBar->clearMessage();
        m_statusBar = nullptr;
    }
}

void PrintJob::fail(const QString& message)
{
    stopPreparing();
    deleteLater();
    showErrorBox(m_owner, message);
}

void PrintJob::pdfReady(const QByteArray& pdf)
{
    if (pdf.isEmpty()) {
        fail(QStringLiteral("The page could not be prepared for printing"));
        return;
    }
    // The document reads its pages from this buffer as they are drawn.
    m_pdfBytes = pdf;
    m_pdfDevice = std::make_unique<QBuffer>(&m_pdfBytes);
    m_pdfDevice->open(QIODevice::ReadOnly);
    m_pdf = std::make_unique<QPdfDocument>();
    m_pdf->load(m_pdfDevice.get());
    if (m_pdf->status() != QPdfDocument::Status::Ready || m_pdf->pageCount() < 1) {
        fail(QStringLiteral("The page could not be prepared for printing"));
        return;
    }
    showPreview();
}

int PrintJob::pageCount() const
{
    if (m_drawPicture)
        return 1;
    return m_pdf ? m_pdf->pageCount() : 0;
}

void PrintJob::showPreview()
{
    if (!m_owner)
        return;
    auto* preview = new PrintPreviewWindow(this, m_owner);
    // Closing the preview ends the print and frees its pages.
    connect(preview, &QObject::destroyed, this, &QObject::deleteLater);
    m_dialog = preview;
    m_state = State::Previewing;
    preview->show();
    stopPreparing();
    emit previewShown();
}

QDialog* PrintJob::dialog() const
{
    return m_dialog;
}

QSizeF PrintJob::paperInches() const
{
    return m_printer->pageLayout().fullRect(QPageLayout::Inch).size();
}

void PrintJob::bringForward()
{
    if (m_state == State::Preparing) {
        if (m_statusBar)
            m_statusBar->showMessage(QStringLiteral("Preparing the print preview..."));
        return;
    }
    if (m_dialog) {
        m_dialog->showNormal();
        m_dialog->raise();
        m_dialog->activateWindow();
    }
}

QImage PrintJob::pageContent(int page, const QSizeF& paperInches, double dpi, bool forPreview,
                             QRectF* placeInches) const
{
    if (m_drawPicture) {
        // One picture, as large as the space inside the margins allows, at the top.
        const double margin = kPrintMarginMm / kMmPerInch;
        const QRectF box(margin, margin, paperInches.width() - 2 * margin, paperInches.height() - 2 * margin);
        const QSize pixels = (box.size() * dpi).toSize();
        if (pixels.isEmpty())
            return QImage();
        const QImage picture = m_drawPicture(pixels);
        if (picture.isNull())
            return picture;
        QSizeF shown = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        *placeInches = QRectF(box.left() + (box.width() - shown.width()) / 2, box.top(), shown.width(),
                              shown.height());
        return picture;
    }
    // A page of the browser's PDF, fitted to the paper (which the user may have changed).
    const QSizeF points = m_pdf->pagePointSize(page);
    if (points.isEmpty())
        return QImage();
    const QSizeF inches = (points / kPointsPerInch).scaled(paperInches, Qt::KeepAspectRatio);
    *placeInches = QRectF(QPointF((paperInches.width() - inches.width()) / 2, 0), inches);
    const QSize pixels = (inches * dpi).toSize();
    const QImage rendered = m_pdf->render(page, pixels);
    if (rendered.isNull() || forPreview)
        return rendered;
    // The browser leaves the paper transparent; a printer is sent an opaque picture, half the
    // data of one with a transparency mask. The preview's paper is white already.
    QImage onPaper(rendered.size(), QImage::Format_RGB32);
    onPaper.fill(Qt::white);
    QPainter(&onPaper).drawImage(0, 0, rendered);
    return onPaper;
}

void PrintJob::paintPages(QPrinter* printer)
{
    const int count = pageCount();
    if (count < 1)
        return;
    QPainter painter;
    if (!painter.begin(printer))
        throw Error(QStringLiteral("The printer could not be started"));
    const double unitsPerInch = printer->resolution();
    const QRectF paper = printer->pageLayout().fullRectPixels(printer->resolution());
    const QSizeF paperInches = paper.size() / unitsPerInch;
    const double dpi = std::min<double>(kPrinterPictureDpi, printer->resolution());
    const QPageRanges chosen = printer->pageRanges();
    bool first = true;
    for (int page = 0; page < count; ++page) {
        if (!chosen.isEmpty() && !chosen.contains(page + 1))
            continue;
        if (!first && !printer->newPage())
            throw Error(QStringLiteral("The printer did not take page %1").arg(page + 1));
        first = false;
        QRectF place;
        const QImage content = pageContent(page, paperInches, dpi, false, &place);
        if (!content.isNull()) {
            const QRectF target(place.topLeft() * unitsPerInch, place.size() * unitsPerInch);
            painter.drawImage(target, content);
        }
        drawBands(painter, paper, unitsPerInch, page + 1, count);
    }
    painter.end();
}

void PrintJob::drawBands(QPainter& painter, const QRectF& paper, double unitsPerInch, int page,
                         int count) const
{
    const double margin = kPrintMarginMm / kMmPerInch * unitsPerInch;
    // The size is that of the paper, on a printer or on a page of the preview at any zoom.
    QFont font = QApplication::font();
    const double deviceDpi = painter.device() && painter.device()->logicalDpiY() > 0
        ? painter.device()->logicalDpiY() : unitsPerInch;
    font.setPointSizeF(kBandPointSize * unitsPerInch / deviceDpi);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, painter.device());
    auto drawBand = [&](const PageBand& band, const QRectF& area) {
        const double third = area.width() / 3;
        const double rightWidth = std::min(metrics.horizontalAdvance(band.right), area.width() / 2);
        const double centreWidth = std::min(metrics.horizontalAdvance(band.centre), third);
        const double gap = metrics.averageCharWidth() * 2;
        const QString right = elided(metrics, band.right, rightWidth + 1);
        const QString centre = elided(metrics, band.centre, centreWidth + 1);
        // The left piece (a title, an address) gives way to the others when space is short.
        const double leftRoom = band.centre.isEmpty() ? area.width() - rightWidth - gap
                                                      : area.width() / 2 - centreWidth / 2 - gap;
        const QString left = elided(metrics, band.left, leftRoom);
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        painter.drawText(area, flags | Qt::AlignLeft, left);
        painter.drawText(area, flags | Qt::AlignHCenter, centre);
        painter.drawText(area, flags | Qt::AlignRight, right);
    };
    const double width = paper.width() - 2 * margin;
    // The header and footer sit in the middle of the top and bottom margins.
    drawBand(expandPageBand(QLatin1String(kPrintHeaderCodes), m_subject, page, count),
             QRectF(paper.left() + margin, paper.top(), width, margin));
    drawBand(expandPageBand(QLatin1String(kPrintFooterCodes), m_subject, page, count),
             QRectF(paper.left() + margin, paper.bottom() - margin, width, margin));
}

} // namespace kv
