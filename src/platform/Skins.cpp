/*
 * Recolours a running Qt Widgets program by skin name. A name is resolved to a set of colours, and
 * those become a palette, a style sheet and a wrapped style that draws disabled pictures.
 * applySkin() checks the name, saves the look the program started with, records the new name in
 * the shared state, dresses the application and then signals the change, in that order. Custom
 * painting takes its colours from the same lookup, so it matches the dressed widgets. The shared
 * state sits in function-local statics and is used together with QApplication calls, which belong
 * on the GUI thread.
 */
#include "platform/Skins.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The builtIn fields hold the look from before the first skin change and mean something only once
// builtInSaved is set. Because current starts as "Default", applying "Default" first changes
// nothing.
struct State {
    QString current = QStringLiteral("Default");
    Office2003Scheme scheme = Office2003Scheme::Automatic;
    bool builtInSaved = false;
    QString builtInStyle;
    QPalette builtInPalette;
    QString builtInSheet;
};

State& state()
{
    static State s;
    return s;
}

QColor c(const char* hex) { return QColor(QLatin1String(hex)); }

// Blends each channel on its own: t = 0 gives a, t = 1 gives b, and black to white at 0.5 gives
// 128 (127.5 rounded away from zero). The result is opaque, whatever the alpha of a and b.
QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()));
}

QColor average(const QList<QColor>& colours)
{
    int r = 0, g = 0, b = 0;
    for (const QColor& k : colours) {
        r += k.red();
        g += k.green();
        b += k.blue();
    }
    // An empty list divides by 1 instead of 0 and gives black.
    const int n = std::max<int>(1, int(colours.size()));
    return QColor(r / n, g / n, b / n);
}

// The ink of disabled pictures and the background they stand on, set with each skin.
struct DisabledIcons {
    QColor ink = Qt::black;   // fills: the disabled text colour
    QColor lines = Qt::black; // dark lines: between that and the enabled text colour
};

// Written by dress() for each skin and read by SkinStyle whenever it generates a disabled picture.
DisabledIcons& disabledIcons()
{
    static DisabledIcons d;
    return d;
}

// The platform style with disabled pictures drawn in the skin's disabled ink: the usual
// disabled picture is a pale copy in the window colour, which vanishes on dark toolbars.
class SkinStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* opt) const override
    {
        // Other modes keep the platform style's own treatment.
        if (mode != QIcon::Disabled)
            return QProxyStyle::generatedIconPixmap(mode, pixmap, opt);
        const DisabledIcons& d = disabledIcons();
        // Two tones of one ink, both at least as far from the background as disabled text: the
        // picture keeps its shape and its lines, in the colour of a disabled item.
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                // The grey of the pixel picks the tone: 0 takes the line colour, 255 the ink, and
                // values between are blended. The original hue is lost, but alpha is carried over
                // below, so transparent parts and soft edges stay as they were.
                const QColor k = mix(d.lines, d.ink, qGray(p) / 255.0);
                line[x] = qRgba(k.red(), k.green(), k.blue(), qAlpha(p));
            }
        }
        QPixmap out = QPixmap::fromImage(image);
        // The ratio must survive the conversion: a picture 32 pixels wide at ratio 2 has to go on
        // taking 16 units of layout.
        out.setDevicePixelRatio(pixmap.devicePixelRatio());
        return out;
    }
};

// One row per skin: window, text, base, menu, menu text, bar top, bar bottom, bar text,
// button, button text, highlight, highlight text, hot, border, splitter a, splitter b, grip.
SkinColours make(const char* window, const char* text, const char* base, const char* menu,
                 const char* menuText, const char* barTop, const char* barBottom,
                 const char* barText, const char* button, const char* buttonText,
                 const char* highlight, const char* highlightText, const char* hot,
                 const char* border, const char* splitA, const char* splitB, const char* grip,
                 int radius)
{
    // The braces fill SkinColours by position, so this order has to match the struct's. The
    // colours all arrive as the same type, and two swapped ones would compile without a word.
    return {c(window), c(text), c(base), c(menu), c(menuText), c(barTop), c(barBottom),
            c(barText), c(button), c(buttonText), c(highlight), c(highlightText), c(hot),
            c(border), c(splitA), c(splitB), c(grip), radius};
}

SkinColours office2003(Office2003Scheme scheme)
{
    switch (scheme) {
    case Office2003Scheme::Blue:
        return make("#c3daf9", "#000000", "#ffffff", "#f6f6f6", "#000000", "#e3efff", "#87ade4",
                    "#000000", "#ddecfe", "#000000", "#ffc76b", "#000000", "#ffeec2", "#002d96",
                    "#e3efff", "#7ba2e7", "#27418f", 3);
    case Office2003Scheme::Silver:
        return make("#e4e4ed", "#000000", "#ffffff", "#fdfaff", "#000000", "#f9f9ff", "#9997b5",
                    "#000000", "#e8e8f0", "#000000", "#ffc76b", "#000000", "#ffeec2", "#7c7c94",
                    "#f3f3f7", "#a8a7bf", "#545475", 3);
    case Office2003Scheme::Olive:
        return make("#f2f0e4", "#000000", "#ffffff", "#f4f4ee", "#000000", "#f4f7de", "#b7c691",
                    "#000000", "#e8edd0", "#000000", "#ffc76b", "#000000", "#ffeec2", "#758d5e",
                    "#f4f7de", "#b0c28c", "#515e33", 3);
    // Has no fixed row; it leaves the switch for the palette-based colours below.
    case Office2003Scheme::Automatic:
        break;
    }
    // Automatic: the colours follow the system's own.
    const QPalette sys = state().builtInSaved ? state().builtInPalette : QPalette();
    SkinColours s;
    s.window = sys.color(QPalette::Window);
    s.text = sys.color(QPalette::WindowText);
    s.base = sys.color(QPalette::Base);
    s.menu = sys.color(QPalette::Base);
    s.menuText = sys.color(QPalette::Text);
    // The factors are percentages of the HSV value: a grey of 200 becomes about 224 at the top of
    // the bar and about 179 at its bottom, so the gradient runs evenly to both sides of the
    // system's button colour.
    s.barTop = sys.color(QPalette::Button).lighter(112);
    s.barBottom = sys.color(QPalette::Button).darker(112);
    s.barText = sys.color(QPalette::ButtonText);
    s.button = sys.color(QPalette::Button);
    s.buttonText = sys.color(QPalette::ButtonText);
    s.highlight = sys.color(QPalette::Highlight);
    s.highlightText = sys.color(QPalette::HighlightedText);
    // Once the value is at its maximum, lighter() lowers the saturation instead, so even a vivid
    // highlight yields a paler hot colour.
    s.hot = sys.color(QPalette::Highlight).lighter(160);
    s.border = sys.color(QPalette::Mid);
    s.splitterA = sys.color(QPalette::Button).lighter(110);
    s.splitterB = sys.color(QPalette::Button).darker(115);
    s.grip = sys.color(QPalette::Dark);
    s.radius = 3;
    return s;
}

// Compares names exactly, so callers pass the spelling from canonicalSkinName(). A new skin needs
// an entry in skinNames() as well as a row here: a name without a row falls through to the colours
// that follow the system.
SkinColours table(const QString& name)
{
    if (name == QLatin1String("Aluminum"))
        return make("#d4d4d4", "#1e1e1e", "#ffffff", "#f2f2f2", "#1e1e1e", "#f4f4f4", "#b4b4b4",
                    "#1e1e1e", "#e2e2e2", "#1e1e1e", "#6d8fb3", "#ffffff", "#dfe6ee", "#8a8a8a",
                    "#ececec", "#a9a9a9", "#6a6a6a", 4);
    if (name == QLatin1String("Athen"))
        return make("#e4e7ed", "#202838", "#ffffff", "#fbfbfd", "#202838", "#ffffff", "#c9d0dc",
                    "#202838", "#eef1f5", "#202838", "#f6b04b", "#202838", "#fde4bb", "#8d99ae",
                    "#f4f6f9", "#b9c2d1", "#5c6a82", 5);
    if (name == QLatin1String("Dream"))
        return make("#ebe3f5", "#2e1b47", "#fdfbff", "#f8f3ff", "#2e1b47", "#f8f2ff", "#c5aee6",
                    "#2e1b47", "#efe6fb", "#2e1b47", "#8a5cc2", "#ffffff", "#e2d2f7", "#7d62a6",
                    "#f1e9fc", "#b598dd", "#5b3a8c", 6);
    if (name == QLatin1String("Eos"))
        return make("#d9e5e8", "#13343b", "#f7fbfc", "#eef5f6", "#13343b", "#e6f1f3", "#93b8c0",
                    "#13343b", "#dbe9ec", "#13343b", "#2f8f9d", "#ffffff", "#c7e4e8", "#4f7c86",
                    "#d2e5e9", "#7fa9b2", "#264d55", 3);
    if (name == QLatin1String("Human"))
        return make("#efebe7", "#3c3b37", "#ffffff", "#f7f5f2", "#3c3b37", "#f7f4ef", "#d6c9b8",
                    "#3c3b37", "#ece6de", "#3c3b37", "#f07746", "#ffffff", "#f8d9c4", "#a49684",
                    "#efe9e1", "#cbbca8", "#8a7964", 4);
    if (name == QLatin1String("Leopard"))
        return make("#e8e8e8", "#000000", "#ffffff", "#f6f6f6", "#000000", "#e4e4e4", "#a5a5a5",
                    "#000000", "#f0f0f0", "#000000", "#3875d7", "#ffffff", "#cfe0fa", "#6b6b6b",
                    "#d9d9d9", "#9d9d9d", "#555555", 6);
    // The one skin whose colours depend on a second setting, the scheme kept in the shared state.
    if (name == QLatin1String("Office 2003"))
        return office2003(state().scheme);
    if (name == QLatin1String("Office 2007 Black"))
        return make("#535353", "#f2f2f2", "#3a3a3a", "#f1f1f1", "#1a1a1a", "#5e5e5e", "#262626",
                    "#f2f2f2", "#6b6b6b", "#f2f2f2", "#ffbd5e", "#1a1a1a", "#ffe6a8", "#1c1c1c",
                    "#6a6a6a", "#2f2f2f", "#c8c8c8", 3);
    if (name == QLatin1String("Office 2007 Blue"))
        return make("#bfdbff", "#15428b", "#ffffff", "#fafafa", "#15428b", "#e3efff", "#afd2ff",
                    "#15428b", "#d7e6f9", "#15428b", "#ffd55a", "#15428b", "#fff1c4", "#6593cf",
                    "#d5e6fc", "#a0c4f2", "#3b6cb0", 3);
    if (name == QLatin1String("Office 2007 Silver"))
        return make("#d0d4dd", "#3a3a3a", "#ffffff", "#fafafa", "#3a3a3a", "#f3f4f6", "#c5cbd6",
                    "#3a3a3a", "#e4e7ec", "#3a3a3a", "#ffd55a", "#3a3a3a", "#fff1c4", "#8b93a2",
                    "#e6e9ee", "#b6bdc9", "#5f6673", 3);
    // Equal bar colours and a radius of 0 turn the gradients into flat bars with square corners.
    if (name == QLatin1String("Office XP"))
        return make("#ece9d8", "#000000", "#ffffff", "#fcfcf9", "#000000", "#f6f5f2", "#f6f5f2",
                    "#000000", "#efede4", "#000000", "#b6bdd2", "#000000", "#d2d5e2", "#0a246a",
                    "#ece9d8", "#d8d4c0", "#8b8878", 0);
    if (name == QLatin1String("Xito"))
        return make("#d7dbd5", "#1b2419", "#fbfcfa", "#eef1ec", "#1b2419", "#4c5b48", "#1f2a1d",
                    "#eef5e9", "#e1e6de", "#1b2419", "#8cc63f", "#10180e", "#c9e5a3", "#10180e",
                    "#55664f", "#222d20", "#a7d86a", 2);
    return office2003(Office2003Scheme::Automatic);
}

// The #rrggbb form, without alpha.
QString css(const QColor& col) { return col.name(QColor::HexRgb); }

QString gradient(const QColor& top, const QColor& bottom)
{
    // The coordinates are fractions of the painted box, so the shading runs from its top edge to
    // its bottom edge at any size.
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(css(top), css(bottom));
}

// Has to run before the first dress(), or a skin would be saved as the built-in look; the flag
// then keeps later skin changes from overwriting it. Without an application object it returns with
// the flag unset, so a later call can still do the work.
void saveBuiltIn()
{
    State& s = state();
    if (s.builtInSaved || !qApp)
        return;
    s.builtInSaved = true;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s.builtInStyle = app->style() ? app->style()->name() : QString();
        s.builtInPalette = QApplication::palette();
        s.builtInSheet = app->styleSheet();
    }
}

// Puts the current skin on every widget of the program.
void dress()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return; // without widgets there is nothing to dress; the name alone is kept
    // The name is read from the shared state, which is why applySkin() records it before calling
    // here.
    State& s = state();
    if (s.current == QLatin1String("Default")) {
        QStyle* base = QStyleFactory::create(s.builtInStyle.isEmpty() ? QStringLiteral("Fusion") : s.builtInStyle);
        // A new pair of styles is made each time because QApplication owns the style it is given
        // and deletes the one it replaces, and the proxy owns its base in the same way.
        QApplication::setStyle(new SkinStyle(base));
        // The built-in look, with disabled text that can still be read.
        QPalette pal = s.builtInPalette;
        const struct { QPalette::ColorRole text, background; } pairs[] = {
            {QPalette::WindowText, QPalette::Window}, {QPalette::ButtonText, QPalette::Button},
            {QPalette::Text, QPalette::Base}};
        for (const auto& p : pairs) {
            // The disabled text is measured against both the active and the disabled background,
            // and so stays readable on either.
            const QColor bg = pal.color(QPalette::Active, p.background);
            pal.setColor(QPalette::Disabled, p.text,
                         disabledColour(pal.color(QPalette::Active, p.text), {bg, pal.color(QPalette::Disabled, p.background)}));
        }
        QApplication::setPalette(pal);
        const QColor text = pal.color(QPalette::Active, QPalette::ButtonText);
        const QColor ink = disabledColour(text, {pal.color(QPalette::Window), pal.color(QPalette::Button)});
        // The ink goes to the fills, and the point half way from the ink to the enabled text goes
        // to the lines, which therefore stand out from the fills.
        disabledIcons() = {ink, mix(ink, text, 0.5)};
        // Putting the saved sheet back also drops the sheet of the skin that was on before.
        app->setStyleSheet(s.builtInSheet);
        return;
    }
    const SkinColours k = skinColours();
    // Fusion draws its controls from the palette on every platform, whereas native styles may
    // ignore parts of it.
    QApplication::setStyle(new SkinStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // Disabled pictures are matched to the toolbar, so both ends of its gradient count as
    // background.
    const QColor ink = disabledColour(k.barText, {k.barTop, k.barBottom});
    disabledIcons() = {ink, mix(ink, k.barText, 0.5)};
    QPalette pal;
    // setColor() without a colour group sets the role for the active, inactive and disabled groups
    // alike. The disabled colours must therefore come after these lines, or they would be
    // overwritten.
    pal.setColor(QPalette::Window, k.window);
    pal.setColor(QPalette::WindowText, k.text);
    pal.setColor(QPalette::Base, k.base);
    pal.setColor(QPalette::AlternateBase, k.window.lighter(106));
    // Chosen by the brightness of the field and not taken from k.text. The base of "Office 2007
    // Black", #3a3a3a, has lightness 58, so its fields get white text; a white base gets black.
    pal.setColor(QPalette::Text, k.base.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
    pal.setColor(QPalette::Button, k.button);
    pal.setColor(QPalette::ButtonText, k.buttonText);
    pal.setColor(QPalette::Highlight, k.highlight);
    pal.setColor(QPalette::HighlightedText, k.highlightText);
    pal.setColor(QPalette::ToolTipBase, k.menu);
    pal.setColor(QPalette::ToolTipText, k.menuText);
    // The bevel roles are derived from the bar and border colours, so frames that Fusion draws
    // itself keep the tone of the skin.
    pal.setColor(QPalette::Light, k.barTop.lighter(120));
    pal.setColor(QPalette::Midlight, k.barTop);
    pal.setColor(QPalette::Mid, k.border);
    pal.setColor(QPalette::Dark, k.barBottom.darker(130));
    pal.setColor(QPalette::Shadow, k.border.darker(150));
    pal.setColor(QPalette::PlaceholderText, k.border);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, disabledColour(k.text, {k.window}));
    // These are the two ends of the push button gradient in skinStyleSheet(); change the factors
    // in both places together.
    pal.setColor(QPalette::Disabled, QPalette::ButtonText,
                 disabledColour(k.buttonText, {k.button.lighter(108), k.button.darker(108)}));
    // Reads back the text colour chosen above for the field, so it has to follow that line.
    pal.setColor(QPalette::Disabled, QPalette::Text, disabledColour(pal.color(QPalette::Text), {k.base}));
    QApplication::setPalette(pal);
    app->setStyleSheet(skinStyleSheet(k));
}

} // namespace

// The spellings here are the canonical ones: table() compares against them, and the state and the
// skinChanged signal carry them. The list is built once and handed out by reference.
const QStringList& skinNames()
{
    static const QStringList names = {
        QStringLiteral("Default"), QStringLiteral("Aluminum"), QStringLiteral("Athen"),
        QStringLiteral("Dream"), QStringLiteral("Eos"), QStringLiteral("Human"),
        QStringLiteral("Leopard"), QStringLiteral("Office 2003"), QStringLiteral("Office 2007 Black"),
        QStringLiteral("Office 2007 Blue"), QStringLiteral("Office 2007 Silver"),
        QStringLiteral("Office XP"), QStringLiteral("Xito"),
    };
    return names;
}

// Finds the listed spelling whatever the letter case, so "office xp" gives "Office XP". An unknown
// name gives an empty string, which callers test for.
QString canonicalSkinName(const QString& name)
{
    for (const QString& n : skinNames())
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

QString currentSkinName()
{
    return state().current;
}

// Returns false both for an unknown name and for the skin already in use, so false means that
// nothing changed and not necessarily that the name was wrong.
bool applySkin(const QString& name)
{
    const QString canonical = canonicalSkinName(name);
    if (canonical.isEmpty() || canonical == state().current)
        return false;
    saveBuiltIn();
    state().current = canonical;
    dress();
    // Sent after dressing, so that receivers asking for the skin's name or colours get the new
    // ones.
    emit SkinManager::instance()->skinChanged(canonical);
    return true;
}

Office2003Scheme office2003Scheme()
{
    return state().scheme;
}

void setOffice2003Scheme(Office2003Scheme scheme)
{
    if (state().scheme == scheme)
        return;
    state().scheme = scheme;
    // Under another skin the scheme is only remembered, and takes effect when "Office 2003" is
    // next applied.
    if (state().current == QLatin1String("Office 2003"))
        dress();
}

// An empty name means the current skin. "Default" has no row in table(), so it gets the colours
// derived from the system palette, and so does a name that is not in the list.
SkinColours skinColours(const QString& name)
{
    const QString n = name.isEmpty() ? state().current : canonicalSkinName(name);
    if (n == QLatin1String("Default") || n.isEmpty())
        return office2003(Office2003Scheme::Automatic);
    return table(n);
}

// Builds the sheet from the colours given and does not touch the application. Where two rules
// match with equal weight the later one wins, so the order of the rules matters. Each disabled
// colour is computed against the same background its widget is drawn on; change a background and
// its disabled rule together.
QString skinStyleSheet(const SkinColours& k)
{
    const QString r = QString::number(k.radius);
    QString s;
    // Window backgrounds come from the palette, so that a window that sets its own keeps it.
    s += QStringLiteral("QMenuBar { background: %1; color: %2; border-bottom: 1px solid %3; }\n")
             .arg(gradient(k.barTop, k.barBottom), css(k.barText), css(k.border));
    // Transparent items let the gradient of the bar run through behind them.
    s += QStringLiteral("QMenuBar::item { background: transparent; padding: 3px 8px; border-radius: %1px; }\n").arg(r);
    s += QStringLiteral("QMenuBar::item:selected, QMenuBar::item:pressed { background: %1; color: %2; }\n")
             .arg(css(k.highlight), css(k.highlightText));
    s += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }\n")
             .arg(css(k.menu), css(k.menuText), css(k.border));
    s += QStringLiteral("QMenu::item { padding: 4px 24px 4px 24px; }\n");
    s += QStringLiteral("QMenu::item:selected { background: %1; color: %2; }\n").arg(css(k.highlight), css(k.highlightText));
    s += QStringLiteral("QMenu::item:disabled { color: %1; }\n").arg(css(disabledColour(k.menuText, {k.menu})));
    s += QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 3px 6px; }\n").arg(css(k.border));
    s += QStringLiteral("QToolBar { background: %1; border: 1px solid %2; border-radius: %3px; spacing: 2px; padding: 1px; }\n")
             .arg(gradient(k.barTop, k.barBottom), css(k.border), r);
    // The transparent border reserves its pixel in advance, so a button does not shift when
    // hovering gives the border a colour.
    s += QStringLiteral("QToolBar QToolButton { background: transparent; color: %1; border: 1px solid transparent; border-radius: %2px; padding: 2px; }\n")
             .arg(css(k.barText), r);
    s += QStringLiteral("QToolBar QToolButton:hover { background: %1; color: %2; border-color: %3; }\n")
             .arg(css(k.hot), css(k.highlightText), css(k.border));
    // Follows the hover rule on purpose: a button pressed under the mouse matches both, and the
    // pressed look has to win.
    s += QStringLiteral("QToolBar QToolButton:pressed, QToolBar QToolButton:checked { background: %1; color: %2; border-color: %3; }\n")
             .arg(css(k.highlight), css(k.highlightText), css(k.border));
    s += QStringLiteral("QToolBar QToolButton:disabled { color: %1; }\n")
             .arg(css(disabledColour(k.barText, {k.barTop, k.barBottom})));
    s += QStringLiteral("QMenuBar::item:disabled { color: %1; }\n").arg(css(disabledColour(k.barText, {k.barTop, k.barBottom})));
    s += QStringLiteral("QStatusBar { background: %1; color: %2; border-top: 1px solid %3; }\n")
             .arg(gradient(k.barTop, k.barBottom), css(k.barText), css(k.border));
    // Labels do not inherit the bar's text colour from the rule above. In "Xito" the palette's
    // window text is #1b2419, which would vanish on that skin's dark bar, so the light bar text is
    // named here.
    s += QStringLiteral("QStatusBar QLabel { color: %1; }\n").arg(css(k.barText));
    s += QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px 14px; }\n")
             .arg(gradient(k.button.lighter(108), k.button.darker(108)), css(k.buttonText), css(k.border), r);
    s += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(css(k.hot));
    // Comes after hover for the same reason as on the toolbar.
    s += QStringLiteral("QPushButton:pressed { background: %1; color: %2; }\n").arg(css(k.highlight), css(k.highlightText));
    s += QStringLiteral("QPushButton:disabled { color: %1; }\n")
             .arg(css(disabledColour(k.buttonText, {k.button.lighter(108), k.button.darker(108)})));
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; }\n")
             .arg(css(k.menu), css(k.menuText), css(k.border));
    s += QStringLiteral("QTabBar::tab { background: %1; color: %2; border: 1px solid %3; padding: 4px 10px; }\n")
             .arg(gradient(k.barTop, k.barBottom), css(k.barText), css(k.border));
    s += QStringLiteral("QTabBar::tab:selected { background: %1; color: %2; }\n").arg(css(k.highlight), css(k.highlightText));
    return s;
}

// Paints with the current skin. "Splitter" is the one element name treated specially, with its own
// two colours and a grip; other names get the bar gradient. The vertical flag turns both the
// shading and the row of dots.
void paintSkinElement(QPainter& p, const QRect& r, const QString& element, SkinState st,
                      bool background, bool borders, bool vertical)
{
    const SkinColours k = skinColours();
    p.save();
    if (background) {
        QColor a = k.barTop, b = k.barBottom;
        if (element == QLatin1String("Splitter")) {
            a = k.splitterA;
            b = k.splitterB;
        }
        // Giving both ends one colour makes the gradient a flat fill, and it replaces the
        // splitter's colours too.
        if (st == SkinState::HotTrack)
            a = b = k.hot;
        else if (st == SkinState::Pushed || st == SkinState::Checked)
            a = b = k.highlight;
        // A vertical splitter shades across its width; a horizontal one across its height.
        QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.fillRect(r, g);
        if (element == QLatin1String("Splitter") && r.width() > 0 && r.height() > 0) {
            // Grip dots in the middle tell the pane edge can be dragged.
            p.setPen(Qt::NoPen);
            p.setBrush(k.grip);
            const QPoint mid = r.center();
            // The dots cover half the thickness, and at least one pixel: a splitter 6 wide gets
            // dots 3 wide, starting 1 pixel from its left edge.
            const int across = qMax(1, (vertical ? r.width() : r.height()) / 2);
            // Five dots, 5 pixels apart and 2 thick, reach from 11 pixels before the middle to 10
            // after it, 22 in all.
            for (int i = -2; i <= 2; ++i) {
                if (vertical)
                    p.drawRect(QRect(r.left() + (r.width() - across) / 2, mid.y() + i * 5 - 1, across, 2));
                else
                    p.drawRect(QRect(mid.x() + i * 5 - 1, r.top() + (r.height() - across) / 2, 2, across));
            }
        }
    }
    if (borders) {
        p.setPen(k.border);
        p.setBrush(Qt::NoBrush);
        // With a one-pixel pen drawRect() covers one pixel more than the rectangle's width and
        // height, so the rectangle is shrunk by one to keep the right and bottom lines inside r.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

// The WCAG contrast ratio, from 1 for equal luminance to 21 for black on white (1.05 / 0.05). The
// order of the arguments does not matter, and alpha is ignored.
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& k) {
        // Undoes the sRGB curve first, because the weights below hold for linear light only.
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(k.red()) + 0.7152 * channel(k.green()) + 0.0722 * channel(k.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor disabledColour(const QColor& fg, const QList<QColor>& backgrounds)
{
    // Well above 3:1, for the shading of gradients and the smoothing of letters: the thin stems
    // of common sans faces (Noto Sans, a desktop's usual default) reach the colour's full
    // contrast only in a few pixels each, and at 3.4:1 a disabled menu item was hard to read.
    constexpr double kWanted = 4.0;
    // Judges a colour by the background it shows up on worst. The start value of 21 is the highest
    // possible ratio, so without backgrounds any colour passes.
    const auto weakest = [&](const QColor& k) {
        double least = 21;
        for (const QColor& bg : backgrounds)
            least = std::min(least, contrastRatio(k, bg));
        return least;
    };
    // Fading aims at the mean of the backgrounds, so on a gradient the text does not lean towards
    // one end.
    const QColor towards = average(backgrounds);
    // Faded as far as the contrast allows: half way when it can, less when it must.
    for (double t = 0.5; t > 0.0; t -= 0.05) {
        // For black on white, t = 0.5 gives grey 128 with a ratio of about 3.95, just short of 4.
        // The next step, 0.45, gives grey 115 with about 4.7, and that is returned.
        const QColor k = mix(fg, towards, t);
        if (weakest(k) >= kWanted)
            return k;
    }
    // No faded shade was strong enough, so the enabled colour is used as it is.
    if (weakest(fg) >= kWanted)
        return fg;
    // Text that is faint even when enabled: black or white, whichever stands out more.
    return weakest(QColor(Qt::black)) >= weakest(QColor(Qt::white)) ? QColor(Qt::black) : QColor(Qt::white);
}

SkinManager* SkinManager::instance()
{
    static QPointer<SkinManager> m;
    // The application is the parent and deletes the manager with itself. The QPointer then turns
    // null, so a later call makes a new manager instead of returning a dangling pointer;
    // connections to the old one are gone by then.
    if (!m)
        m = new SkinManager(QCoreApplication::instance());
    return m;
}

} // namespace kv
