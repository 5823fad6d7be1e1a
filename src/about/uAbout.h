#pragma once
// The About window: the framed splash picture, the version, and how to reach the maker.
#include <QDialog>

class QLabel;
class QPushButton;
class TImage32;

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    // Created without owner; placed centred over centreOver when one is given.
    explicit TAboutFrm(QWidget* centreOver = nullptr);

    TImage32* Pic = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* VersionLabel = nullptr;
    QPushButton* SpeedButton1 = nullptr;

    void FormCreate();
    void Label1Click();
    void SpeedButton1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
