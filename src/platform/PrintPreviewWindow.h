#pragma once
// The print preview: the pages of one print below each other, each drawn only while it is in
// view and at the resolution the screen shows it, so that a long page opens as fast as its
// first sheet and costs the memory of a few. Print sends every page to a printer the user
// chooses; Close ends the print.
#include <QDialog>

#include <vector>

class QLabel;
class QScrollArea;

namespace kv {

class PrintJob;
class PreviewPage;

class PrintPreviewWindow : public QDialog {
    Q_OBJECT
public:
    PrintPreviewWindow(PrintJob* job, QWidget* parent);

    int pageCount() const { return int(m_pages.size()); }
    // Pages drawn on screen are kept while near the view; the others let their pictures go.
    void dropPicturesOutOfView();
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void print();

private:
    PrintJob* m_job;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_count = nullptr;
    std::vector<PreviewPage*> m_pages;
    double m_zoom = 1.0;
};

} // namespace kv
