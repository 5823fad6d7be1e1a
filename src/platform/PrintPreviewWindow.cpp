/*
 * Builds the preview as a scrolled column of fixed-size page widgets and lets Qt's painting decide
 * when work is done: a page asks the print job for its picture in paintEvent() and paints from
 * that copy until it is dropped. A new size from setZoom() drops the pictures, and so does
 * scrolling far enough away; both lead back to paintEvent(). The window and its pages share the
 * job through plain pointers, so it has to outlive them. print() uses none of these pictures and
 * has the job paint again onto the printer.
 */
#include "platform/PrintPreviewWindow.h"

#include "platform/ErrorBox.h"
#include "platform/PrintJob.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

// One sheet of paper in the preview. Its picture is made when it is first painted and kept
// until the page leaves the neighbourhood of the view or the zoom changes.
class PreviewPage : public QWidget {
public:
    PreviewPage(PrintJob* job, int index, QWidget* parent) : QWidget(parent), m_job(job), m_index(index)
    {
        setObjectName(QStringLiteral("kvPreviewPage"));
        // Qt does not erase the background for such a widget, so paintEvent() has to cover the
        // whole rectangle itself, which its white fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setPaperSize(const QSize& size)
    {
        // A picture is made for one resolution; kept at another size it would be stretched.
        // Setting the same size again costs nothing.
        if (size != this->size())
            dropPicture();
        setFixedSize(size);
    }

    void dropPicture() { m_picture = QImage(); }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QSizeF paperInches = m_job->paperInches();
        if (paperInches.isEmpty())
            return;
        // Pixels per inch of paper follow from the widget's own width: 8.5 inches shown 816 pixels
        // wide give 96. On a screen with a pixel ratio of 2 the picture is then made at 192 dpi,
        // while drawing below stays in widget units.
        const double unitsPerInch = width() / paperInches.width();
        if (m_picture.isNull()) {
            const double dpi = unitsPerInch * devicePixelRatioF();
            guarded(this, [&] { m_picture = m_job->pageContent(m_index, paperInches, dpi, true, &m_place); });
        }
        // With no picture the page still shows white paper and its bands, and the next paint asks
        // for the picture again.
        if (!m_picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // m_place is in inches, so the same factor carries it onto the sheet.
            painter.drawImage(QRectF(m_place.topLeft() * unitsPerInch, m_place.size() * unitsPerInch), m_picture);
        }
        m_job->drawBands(painter, QRectF(rect()), unitsPerInch, m_index + 1, m_job->pageCount());
    }

private:
    PrintJob* m_job;
    int m_index;
    QImage m_picture;
    QRectF m_place;
};

namespace {
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;
constexpr int kGap = 12;
} // namespace

PrintPreviewWindow::PrintPreviewWindow(PrintJob* job, QWidget* parent) : QDialog(parent), m_job(job)
{
    setObjectName(QStringLiteral("kvPrintPreview"));
    setWindowTitle(QStringLiteral("Print preview - %1").arg(job->subject().title));
    // Closing deletes the window, so it must be created with new and not used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* printAction = bar->addAction(QStringLiteral("Print..."), this, &PrintPreviewWindow::print);
    printAction->setObjectName(QStringLiteral("kvPrintAction"));
    printAction->setShortcut(QKeySequence::Print);
    bar->addSeparator();
    bar->addAction(QStringLiteral("Zoom out"), this, [this] { setZoom(m_zoom / kZoomStep); })
        ->setShortcut(QKeySequence::ZoomOut);
    bar->addAction(QStringLiteral("Zoom in"), this, [this] { setZoom(m_zoom * kZoomStep); })
        ->setShortcut(QKeySequence::ZoomIn);
    bar->addSeparator();
    m_count = new QLabel(bar);
    bar->addWidget(m_count);
    bar->addSeparator();
    bar->addAction(QStringLiteral("Close"), this, &QWidget::close);
    layout->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter);
    auto* sheets = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(sheets);
    column->setContentsMargins(kGap, kGap, kGap, kGap);
    column->setSpacing(kGap);
    // The scroll area does not resize its widget; this constraint makes the sheets follow their
    // layout when a zoom changes the page sizes.
    column->setSizeConstraint(QLayout::SetFixedSize);
    const int count = job->pageCount();
    for (int i = 0; i < count; ++i) {
        auto* page = new PreviewPage(job, i, sheets);
        column->addWidget(page, 0, Qt::AlignHCenter);
        m_pages.push_back(page);
    }
    m_scroll->setWidget(sheets);
    layout->addWidget(m_scroll, 1);
    m_count->setText(count == 1 ? QStringLiteral(" 1 page ") : QStringLiteral(" %1 pages ").arg(count));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PrintPreviewWindow::dropPicturesOutOfView);

    // The paper at the size the screen shows it, the window as tall as the screen allows.
    setZoom(1.0);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Read after setZoom(), which has just given the pages their real width.
    const int pageWidth = m_pages.empty() ? 600 : m_pages.front()->width();
    resize(std::min(pageWidth + 4 * kGap + m_scroll->verticalScrollBar()->sizeHint().width(), available.width()),
           available.height() * 9 / 10);
}

void PrintPreviewWindow::setZoom(double zoom)
{
    // Clamping stops the steps at the ends: zooming in from 3.81 would give 4.77 and becomes 4.0,
    // and the next step out gives 3.2.
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    const QSizeF inches = m_job->paperInches();
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const QSize paper = (inches * dpi * m_zoom).toSize();
    for (PreviewPage* page : m_pages)
        page->setPaperSize(paper);
}

void PrintPreviewWindow::dropPicturesOutOfView()
{
    // Keep the pages within a view's height above and below what is shown.
    const QRect view = m_scroll->viewport()->rect();
    // A view 800 high keeps what touches the range from 800 above its top to 800 below its bottom,
    // so short scrolls back find their pictures ready.
    const QRect near = view.adjusted(0, -view.height(), 0, view.height());
    for (PreviewPage* page : m_pages) {
        if (!page->hasPicture())
            continue;
        const QRect shown(page->mapTo(m_scroll->viewport(), QPoint(0, 0)), page->size());
        if (!shown.intersects(near))
            page->dropPicture();
    }
}

void PrintPreviewWindow::print()
{
    // On the heap: if the window that asked for the print closes while the dialog is open,
    // this preview and the dialog go with it, and nothing may delete the dialog twice.
    QPointer<PrintPreviewWindow> self(this);
    QPointer<QPrintDialog> dialog = new QPrintDialog(m_job->printer(), this);
    dialog->setMinMax(1, pageCount());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // exec() runs its own event loop, in which this window can be deleted. Members may be touched
    // only after this check.
    if (!self)
        return; // nothing is printed for a window that has gone
    delete dialog.data();
    if (accepted)
        guarded(this, [&] { m_job->paintPages(m_job->printer()); });
}

} // namespace kv
