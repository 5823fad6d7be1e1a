#pragma once
// What the program remembers between runs, read once at start and written once at exit.
// The rules live here, free of widgets: the main window supplies a SettingsSink that applies
// each restored value, and the value table is tested against a hive file in a folder of its own.

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

// Window rectangle as stored: Right = Left + width, Bottom = Top + height.
struct WinRect {
    qint32 Left = 0, Top = 0, Right = 0, Bottom = 0;
    static WinRect fromOuter(const QRect& r);
    bool operator==(const WinRect&) const = default;
};

// The stored rectangle as a window rectangle, when it is one that can be shown on these
// screens: a positive size no larger than the virtual desktop (the bounding box of all screens)
// and some overlap with at least one screen. The arithmetic is done in 64 bits, so corners at
// the ends of the 32-bit range cannot overflow. Without any screen only the size is checked.
std::optional<QRect> saneWindowRect(const WinRect& r, const QList<QRect>& screens);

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
    // The geometries of the screens the window can be shown on.
    virtual QList<QRect> screenGeometries() const = 0;
};

// A stored value that could not be read: the reader's message and the value's name.
struct SettingsProblem {
    QString message;
    QString value;
    bool operator==(const SettingsProblem&) const = default;
};

// Returns true exactly when a stored window rectangle was applied; a rectangle that is no sane
// window on the current screens counts as absent. A value that cannot be read (another
// registry type, too long) is not fatal: that one value keeps its default, the others are
// restored, and the failure is added to problems, so that the user is told once and the next
// save replaces the bad value with a good one.
bool loadSettings(SettingsSink& sink, const QString& storePath, QList<SettingsProblem>* problems = nullptr);

// The error box text for the problems of one load: each reader's message, then where it comes
// from (the settings file and the value's name).
QString settingsProblemText(const QList<SettingsProblem>& problems, const QString& storePath);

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
// section "zoom" holds "maxheight"; an empty or unconvertible text then gives 0.75. A value that
// can size no picture (not a finite number above zero) counts as absent.
float maxPictureHeightFromIni(const QString& iniPath, float current, const QLocale& locale = QLocale());

} // namespace kv
