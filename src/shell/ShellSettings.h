#pragma once
// What the program remembers between runs, read once at start and written once at exit.
// The rules live here, free of widgets: the main window supplies a SettingsSink that applies
// each restored value, and the value table is tested against a hive file in a folder of its own.

#include <QByteArray>
#include <QLocale>
#include <QRect>
#include <QString>

namespace kv {

// Window rectangle as stored: Right = Left + width, Bottom = Top + height.
struct WinRect {
    qint32 Left = 0, Top = 0, Right = 0, Bottom = 0;
    static WinRect fromOuter(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    bool operator==(const WinRect&) const = default;
};

QByteArray packPosition(const WinRect& r);
// Reads up to 16 bytes over base: a shorter value replaces only the leading fields.
WinRect unpackPosition(const QByteArray& bytes, WinRect base);

// The key below the current user's root, from the translatable strings.
QString settingsKeyPath();
// The skin a first run (or a key without "Skin") starts with.
QString defaultSkinSetting();

// Receives the restored values in the order they are read.
class SettingsSink {
public:
    virtual ~SettingsSink() = default;
    virtual void setTextBackground(const QString& value) = 0;
    virtual void setFontSize(int level) = 0;       // the field and the information pane's size
    virtual void moveToolbarsToBottom() = 0;       // as the user choosing "Toolbars at bottom"
    virtual void setSkinByName(const QString& name) = 0;
    virtual void checkLargeButtons() = 0;          // the check mark only; applied when shown
    virtual QRect currentOuterBounds() const = 0;
    virtual void setOuterBounds(const QRect& r) = 0;
};

// Returns true exactly when a stored window rectangle was applied. A value of the wrong type
// raises ERegistryException after the values before it were applied.
bool loadSettings(SettingsSink& sink, const QString& storePath);

struct SavedSettings {
    int fontSize = 2;
    QString textBackground = QStringLiteral("#FFFFFF");
    bool toolbarsTop = true;
    QString skin;
    bool large = false;
    QRect outerBounds;
};

// Writes the six values in their order; a key that cannot be created or opened writes nothing.
// A refused write raises ERegistryException; the values before it stay written.
void saveSettings(const SavedSettings& s, const QString& storePath);

// MaxPictureHeight after the optional ini file: replaced only when the file exists and its
// section "zoom" holds "maxheight"; an empty or unconvertible text then gives 0.75.
float maxPictureHeightFromIni(const QString& iniPath, float current, const QLocale& locale = QLocale());

} // namespace kv
