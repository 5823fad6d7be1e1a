#pragma once
#include "platform/HelpRouter.h"
#include "platform/ImageList.h"

#include <QObject>
#include <memory>

// The shared button pictures and the help router. Created after the main window (so nothing
// that runs while the main window is constructed may use it).
class TDataMod : public QObject {
    Q_OBJECT
public:
    explicit TDataMod(QObject* parent = nullptr);
    ~TDataMod() override;

    std::unique_ptr<TPngImageList> Buttons24;
    std::unique_ptr<TPngImageList> Buttons48;
    THelpRouter* HelpRouter1 = nullptr;

    static constexpr int kButtonCount = 21;
};

extern TDataMod* DataMod;
