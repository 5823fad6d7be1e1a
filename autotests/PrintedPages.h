#pragma once
// Follows a print of the program through its real preview: waits for the preview a window
// asked for, looks at its first page on screen, then prints into a PDF file what the preview's
// Print button sends to the printer the user chose, and reads back what each page says and
// shows.
#include "platform/PrintJob.h"

#include <QImage>
#include <QPdfDocument>
#include <QDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

struct PrintedPages {
    int previewPages = -1;  // pages the preview shows
    QImage firstOnScreen;   // the preview's first page as the screen shows it
    double screenDpi = 0;   // its pixels per inch of paper
    QStringList texts;      // the text of each printed page
    QList<QImage> pictures; // each printed page at 50 dpi
};

// The preview the window's print shows, once it is on screen (nullptr when none came).
inline kv::PrintJob* waitForPrintPreview(QWidget* owner, int timeoutMs = 30000)
{
    kv::PrintJob* job = nullptr;
    (void)QTest::qWaitFor([&] {
        job = kv::PrintJob::pendingFor(owner);
        return job && job->state() == kv::PrintJob::State::Previewing && job->dialog()
            && job->dialog()->isVisible();
    }, timeoutMs);
    return job && job->state() == kv::PrintJob::State::Previewing ? job : nullptr;
}

inline PrintedPages printFromPreview(kv::PrintJob* job)
{
    PrintedPages result;
    const QList<QWidget*> pages = job->dialog()->findChildren<QWidget*>(QStringLiteral("kvPreviewPage"));
    result.previewPages = int(pages.size());
    if (!pages.isEmpty())
        result.firstOnScreen = pages.first()->grab().toImage();
    result.screenDpi = result.firstOnScreen.width() / job->paperInches().width();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    job->printer()->setOutputFormat(QPrinter::PdfFormat);
    job->printer()->setOutputFileName(file);
    job->paintPages(job->printer());
    QPdfDocument pdf;
    if (pdf.load(file) != QPdfDocument::Error::None)
        return result;
    for (int page = 0; page < pdf.pageCount(); ++page) {
        result.texts << pdf.getAllText(page).text();
        result.pictures << pdf.render(page, (pdf.pagePointSize(page) * 50 / 72).toSize());
    }
    return result;
}

// Whether anything is drawn in the page's right margin between the header and the footer,
// that is whether something ran off the right edge of the printed area.
inline bool inkInRightMargin(const QImage& page, double dpi = 50)
{
    const int margin = int(kv::kPrintMarginMm / 25.4 * dpi);
    for (int y = margin + 2; y < page.height() - margin - 2; ++y)
        for (int x = page.width() - margin + 2; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.alpha() > 0 && std::min({c.red(), c.green(), c.blue()}) < 200)
                return true;
        }
    return false;
}

// Dark pixels inside the margins of a page: what the page itself put on the paper.
inline int inkInsideMargins(const QImage& page, double dpi = 50)
{
    const int margin = int(kv::kPrintMarginMm / 25.4 * dpi);
    int ink = 0;
    for (int y = margin + 2; y < page.height() - margin - 2; ++y)
        for (int x = margin + 2; x < page.width() - margin - 2; ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.alpha() > 0 && std::min({c.red(), c.green(), c.blue()}) < 128)
                ++ink;
        }
    return ink;
}
