#pragma once
// The test window: asks the questions of one test in its own browser, marks each answer in the
// answer strip, shows the result and lets the user retry the wrong ones.
#include "tests/TestFlow.h"

#include <QDialog>
#include <QRect>

#include <functional>

class QAction;
class QToolBar;
class TEmbeddedWB;
class TTestFrm;

// The paint box of the answer strip; it hands paint and mouse to the window's handlers. From
// the keyboard the arrow keys move between its cells and Enter or Space asks the cell's question
// again, as a click does; screen readers see one list item per question.
class TAnswerStripBox : public QWidget {
    Q_OBJECT
public:
    explicit TAnswerStripBox(TTestFrm* form, QWidget* parent);

    TTestFrm* form() const { return m_form; }
    int focusedCell() const { return m_focusCell; }
    // What a screen reader says for the question in cell index: "Question 3: right".
    QString cellName(int index) const;
    QRect cellRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void moveFocusTo(int cell);
    TTestFrm* m_form;
    int m_focusCell = 0;
    bool m_keyboardFrame = false;
};

class TTestFrm : public QDialog, public TTestFlow {
    Q_OBJECT
public:
    // owner: the owning widget (the main window passes none); bankPath: full path of the bank;
    // screenRect: the window's outer bounds in screen coordinates. Reading the bank may fail
    // here, and the failure leaves the constructor.
    TTestFrm(QWidget* owner, TTopicSet filter, const QString& bankPath, const QRect& screenRect);
    ~TTestFrm() override;

    QWidget* TBXDock1 = nullptr;
    QToolBar* TestToolbar = nullptr;
    QAction* TBControlItem1 = nullptr;
    TAnswerStripBox* AnsPic = nullptr;
    QAction* CloseBtn = nullptr;
    QAction* PrintBtn = nullptr;
    TEmbeddedWB* Viewer = nullptr;
    TEmbeddedWB* PrintEWB = nullptr;

    void AnsPicPaint(QPainter& painter);
    void AnsPicMouseMove(int X);
    void AnsPicMouseDown(int X);
    void ViewerBeforeNavigate2(const QUrl& url, bool* Cancel);
    void ViewerDocumentComplete(const QUrl& url);
    void CloseBtnClick();
    void PrntBtnClick();
    void PrintEWBDocumentComplete(const QUrl& url);
    // Fills the print browser's page with the question sheet; done runs once it is in place.
    void FillPrintPage(std::function<void()> done = {});
    void FormShow();
    void FormClose();
    void FormDestroy();

    // Chooses answer letter ("A".."E") of the question on show, exactly as clicking its button
    // does; a letter the question does not offer does nothing.
    void ChooseAnswerByKey(QChar letter);

protected:
    void DrawAnswerStrip() override;
    void ShowQuestion(int index) override;
    void ShowResult(bool allCorrect) override;
    void NoQuestionsFound() override;

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void openPrintPreview();
    QRect m_outerBounds;
    // The question sheet in PrintEWB, and whether a Print click waits for it.
    enum class SheetState { NotLoaded, Loading, Filled };
    SheetState m_sheet = SheetState::NotLoaded;
    bool m_printAsked = false;
};

// The page every test is shown in.
QString questionTemplatePath();
