#pragma once
// The skin layer: thirteen named looks, each a palette and a style sheet over the Fusion
// style, applied to the whole program at once. Every change announces itself through
// SkinManager::skinChanged so that custom-painted parts (the splitter) repaint.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QPainter;
class QRect;

namespace kv {

// The names in the order the Appearance menu lists them: "Default" first, then alphabetical.
const QStringList& skinNames();
// The skin's own spelling of name (looked up without regard to case), or "" when none bears it.
QString canonicalSkinName(const QString& name);
QString currentSkinName();
// Sets the skin for the whole program. "Default" goes back to the built-in look; the current
// skin's own name, or a name no skin bears, changes nothing. Returns true when it changed.
bool applySkin(const QString& name);

// The Office 2003 skin's colour sets. Automatic takes its colours from the system's.
enum class Office2003Scheme { Automatic, Blue, Silver, Olive };
Office2003Scheme office2003Scheme();
void setOffice2003Scheme(Office2003Scheme scheme); // repaints when Office 2003 is showing

// The colours a skin is made of.
struct SkinColours {
    QColor window, text, base, menu, menuText;
    QColor barTop, barBottom, barText;     // toolbars, menu bar, status bar
    QColor button, buttonText;
    QColor highlight, highlightText, hot;  // selection; hovered items
    QColor border;
    QColor splitterA, splitterB, grip;     // splitter gradient (across its width) and grip dots
    int radius = 2;
};
// The colours of the named skin (the current one when name is empty), with the Office 2003
// colour scheme in force. Default gives the system's colours.
SkinColours skinColours(const QString& name = QString());

enum class SkinState { Normal, Disabled, HotTrack, Pushed, Checked };
// Paints a skin element's background ("Splitter", "Toolbar", "StatusBar") into r.
void paintSkinElement(QPainter& p, const QRect& r, const QString& element,
                      SkinState state = SkinState::Normal, bool background = true,
                      bool borders = false, bool vertical = true);

// WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// The colour of disabled text written in fg on every one of the backgrounds: fg faded toward
// them, but never below a contrast of 3:1 against any of them, so that a disabled item reads as
// disabled and can still be read.
QColor disabledColour(const QColor& fg, const QList<QColor>& backgrounds);

// The style sheet that dresses the widgets of a skin (empty for Default).
QString skinStyleSheet(const SkinColours& c);

class SkinManager : public QObject {
    Q_OBJECT
public:
    explicit SkinManager(QObject* parent = nullptr) : QObject(parent) {}
    static SkinManager* instance();
signals:
    void skinChanged(const QString& name);
};

} // namespace kv
