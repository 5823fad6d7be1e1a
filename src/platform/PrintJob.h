#pragma once
// The one way the program prints: the information page, the question sheet and the animation
// all come here. A print is first prepared (the browser lays the page out for paper as a PDF,
// or a picture is made), then shown in a print preview from which the user prints. Pages are
// drawn as pictures at screen resolution in the preview, only while in view, and at no more
// than 300 dpi for a printer, one page at a time, so a print costs little memory; a header
// and a footer are drawn as text on every page.
#include "platform/PageBands.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QStatusBar>

#include <functional>
#include <memory>

class QBuffer;
class QDialog;
class QPainter;
class QPdfDocument;
class QPrinter;
class QWebEnginePage;
class QWidget;

namespace kv {

// The paper every print starts from: the default paper, portrait, with the program's margins.
QPageLayout printPageLayout();

// Pictures printed for a printer never exceed this resolution.
inline constexpr int kPrinterPictureDpi = 300;

// One print asked for by one window. It lives as a child of that window, so closing the
// window ends it at any stage: nothing more is prepared, shown or printed.
class PrintJob : public QObject {
    Q_OBJECT
public:
    enum class State { Preparing, Previewing };

    // The print being prepared or shown for this window, or nullptr.
    static PrintJob* pendingFor(const QWidget* owner);

    // Starts a preview of a web page as the browser lays it out for paper. When the window
    // already has a print pending, that one is brought forward and nullptr is returned.
    static PrintJob* previewWebPage(QWidget* owner, QWebEnginePage* page, const PrintSubject& subject);

    // Starts a preview of one page holding a picture: drawPicture receives the largest pixel
    // size the picture may take and returns it (any size; it is fitted inside the margins).
    static PrintJob* previewPicture(QWidget* owner, const PrintSubject& subject,
                                    std::function<QImage(QSize)> drawPicture);

    ~PrintJob() override;

    State state() const { return m_state; }
    int pageCount() const;
    const PrintSubject& subject() const { return m_subject; }
    // The preview window while it is shown.
    QDialog* dialog() const;
    QPrinter* printer() const { return m_printer.get(); }

    // Draws the pages onto a printer (those of its page ranges, else all), as Print in the
    // preview does once the user has chosen the printer.
    void paintPages(QPrinter* printer);

    // Shows the preview again in front of the others (or keeps preparing it).
    void bringForward();

    // The paper of the print, in inches.
    QSizeF paperInches() const;
    // The picture of one page's content at dpi pixels per inch, and where it goes on paper
    // (in inches). For the preview the picture may leave the paper transparent.
    QImage pageContent(int page, const QSizeF& paperInches, double dpi, bool forPreview,
                       QRectF* placeInches) const;
    // The header and footer of a page drawn on paper of that rectangle and scale.
    void drawBands(QPainter& painter, const QRectF& paper, double unitsPerInch, int page, int count) const;

signals:
    void previewShown();

private:
    PrintJob(QWidget* owner, const PrintSubject& subject);
    void startPreparing();
    void stopPreparing();
    void pdfReady(const QByteArray& pdf);
    void showPreview();
    void fail(const QString& message);

    QPointer<QWidget> m_owner;
    PrintSubject m_subject;
    State m_state = State::Preparing;
    bool m_cursorSet = false;
    QPointer<QStatusBar> m_statusBar;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<QDialog> m_dialog;
    // A web page: the browser's PDF, read page by page.
    QByteArray m_pdfBytes;
    std::unique_ptr<QBuffer> m_pdfDevice;
    std::unique_ptr<QPdfDocument> m_pdf;
    // A picture: made on demand at the size a page needs.
    std::function<QImage(QSize)> m_drawPicture;
};

} // namespace kv
