#include "about/uAbout.h"

#include "about/AboutFrame.h"
#include "about/MakerInfo.h"
#include "about/VersionInfo.h"
#include "platform/ErrorBox.h"
#include "platform/PictureWidget.h"
#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

TAboutFrm::TAboutFrm(QWidget* centreOver)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(tr("About"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    setFixedSize(530, 425);
    // The system's button-face colour behind everything.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Pic = new TImage32(this);
    Pic->setObjectName(QStringLiteral("Pic"));
    Pic->setGeometry(0, 0, 530, 353);

    Label1 = new QLabel(kv::makerWebAddress(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 359, 162, 22);
    QFont link = font();
    link.setUnderline(true);
    Label1->setFont(link);
    QPalette lp = Label1->palette();
    lp.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(lp);
    Label1->setStyleSheet(QStringLiteral("color: blue;")); // a skin's style sheet must not recolour the link
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->installEventFilter(this);

    Label4 = new QLabel(tr("Tel. %1\nFax %2").arg(kv::makerTelephone(), kv::makerFax()), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(8, 379, 194, 38);
    Label4->setWordWrap(true);

    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel->setGeometry(434, 359, 80, 22);

    SpeedButton1 = new QPushButton(QStringLiteral("OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(429, 384, 93, 33);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { kv::guarded(this, [this] { SpeedButton1Click(); }); });

    if (centreOver) {
        const QRect over = centreOver->frameGeometry();
        move(over.center() - QPoint(width() / 2, height() / 2));
    }
    // A splash that cannot be decoded is reported; the window opens all the same.
    kv::guarded(this, [this] { FormCreate(); });
}

void TAboutFrm::FormCreate()
{
    VersionLabel->setText(tr("version ") + GetFileVersionString(QCoreApplication::applicationFilePath()));
    // The label grows to its text, as the platform's labels size themselves, so that a long
    // version number is not cut off; it never reaches past the window's edge.
    VersionLabel->resize(qBound(80, VersionLabel->sizeHint().width(), width() - VersionLabel->x()), 22);

    const QString splash = kv::programFile(QStringLiteral("HTML\\images\\Splash.png"));
    if (!kv::fileExists(splash))
        return;
    Pic->SetAutoSize(true);
    // Decode first and decorate a copy: the control shows the result once, complete.
    TImage32 loader;
    loader.LoadFromFile(splash);
    QImage picture = loader.Bitmap();
    kv::frameAboutPicture(picture);
    Pic->SetBitmap(picture);
    Pic->move(0, 0);
}

void TAboutFrm::Label1Click()
{
    // Nothing to report when no program can open the page.
    QDesktopServices::openUrl(kv::makerPageUrl());
}

void TAboutFrm::SpeedButton1Click()
{
    done(QDialog::Accepted);
}

bool TAboutFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        kv::guarded(this, [this] { Label1Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
