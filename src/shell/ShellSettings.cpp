/*
 * Moves the remembered settings between the registry-style store and the main window. Loading
 * passes each value it finds to the sink, and the window rectangle goes through unpackPosition and
 * saneWindowRect before it is applied. Saving takes the reverse path through fromOuter and
 * packPosition, so both directions must agree on value names and byte layout. The optional ini
 * file is read separately and affects only the picture height.
 */
#include "shell/ShellSettings.h"

#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv {

namespace {

qint32 clampToInt32(qint64 v)
{
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

WinRect WinRect::fromOuter(const QRect& r)
{
    // Adds x and width in 64 bits because QRect::right() is one less than the stored Right: x 100
    // and width 800 give 900, not 899.
    const qint64 left = r.x(), top = r.y();
    return {r.x(), r.y(), clampToInt32(left + r.width()), clampToInt32(top + r.height())};
}

std::optional<QRect> saneWindowRect(const WinRect& r, const QList<QRect>& screens)
{
    const qint64 left = r.Left, top = r.Top, right = r.Right, bottom = r.Bottom;
    const qint64 width = right - left, height = bottom - top;
    // Rejects empty and inverted rectangles, such as the all-zero one of a default WinRect.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (!screens.isEmpty()) {
        // A null QRect united with a screen gives that screen, so the first pass needs no special
        // case.
        QRect desktop;
        for (const QRect& s : screens)
            desktop |= s;
        if (width > desktop.width() || height > desktop.height())
            return std::nullopt;
        const bool overlaps = std::any_of(screens.begin(), screens.end(), [&](const QRect& s) {
            const qint64 sl = s.x(), st = s.y(), sr = sl + s.width(), sb = st + s.height();
            // Strict comparison means touching edges do not count: with a screen spanning 0 to
            // 1920, a window whose Left is 1920 is rejected.
            return std::max(left, sl) < std::min(right, sr) && std::max(top, st) < std::min(bottom, sb);
        });
        if (!overlaps)
            return std::nullopt;
    }
    // Within the desktop's size and overlapping a screen: every figure fits in an int.
    return QRect(int(left), int(top), int(width), int(height));
}

QByteArray packPosition(const WinRect& r)
{
    // Each field is stored low byte first whatever the machine's byte order; a Left of 258 becomes
    // 2, 1, 0, 0. The unsigned cast keeps the shifts well defined for negative coordinates.
    QByteArray out(16, 0);
    const qint32 fields[4] = {r.Left, r.Top, r.Right, r.Bottom};
    for (int f = 0; f < 4; ++f)
        for (int b = 0; b < 4; ++b)
            out[f * 4 + b] = char((quint32(fields[f]) >> (8 * b)) & 0xFF);
    return out;
}

WinRect unpackPosition(const QByteArray& bytes, WinRect base)
{
    qint32* fields[4] = {&base.Left, &base.Top, &base.Right, &base.Bottom};
    for (int f = 0; f < 4; ++f) {
        // A field is replaced only when all four of its bytes are there: 10 bytes set Left and
        // Top, and the two left over are ignored.
        if (bytes.size() < (f + 1) * 4)
            break;
        quint32 v = 0;
        for (int b = 3; b >= 0; --b)
            v = (v << 8) | uchar(bytes[f * 4 + b]);
        *fields[f] = qint32(v);
    }
    return base;
}

QString settingsKeyPath()
{
    return QCoreApplication::translate("TKVMainFrm", "Software\\Tarvex\\Kelvora");
}

QString defaultSkinSetting()
{
    return QStringLiteral("Office 2007 blue");
}

bool loadSettings(SettingsSink& sink, const QString& storePath, QList<SettingsProblem>* problems)
{
    bool result = false;
    TRegistry reg(KEY_READ, storePath);
    // The key is closed on every path by the reader's destructor.
    if (!reg.OpenKeyReadOnly(settingsKeyPath())) {
        // Without the key no other sink call is made, so the window keeps its own state for the
        // rest.
        sink.setSkinByName(defaultSkinSetting());
        sink.setFontSize(2);
        return false;
    }
    // Reads one value; a value that cannot be read leaves its default in place.
    const auto read = [&](const QString& name, auto&& apply) {
        // False covers both a missing and an unreadable value, but only the unreadable one is
        // added to problems.
        if (!reg.ValueExists(name))
            return false;
        try {
            apply();
            return true;
        } catch (const ERegistryException& e) {
            if (problems)
                problems->append({e.message(), name});
            return false;
        }
    };
    read(QStringLiteral("textbgnd"), [&] { sink.setTextBackground(reg.ReadString(QStringLiteral("textbgnd"))); });
    read(QStringLiteral("zoom"), [&] { sink.setFontSize(reg.ReadInteger(QStringLiteral("zoom"))); });
    read(QStringLiteral("TBTop"), [&] {
        if (reg.ReadInteger(QStringLiteral("TBTop")) == 0)
            sink.moveToolbarsToBottom();
    });
    // The default skin is applied for a missing or an unreadable value, since read returns false
    // for both.
    if (!read(QStringLiteral("Skin"), [&] { sink.setSkinByName(reg.ReadString(QStringLiteral("Skin"))); }))
        sink.setSkinByName(defaultSkinSetting());
    read(QStringLiteral("Large"), [&] {
        if (reg.ReadInteger(QStringLiteral("Large")) != 0)
            sink.checkLargeButtons();
    });
    read(QStringLiteral("position"), [&] {
        char buf[16];
        const int n = reg.ReadBinaryData(QStringLiteral("position"), buf, sizeof buf);
        // The window's current bounds fill whatever fields a short value lacks, so they are
        // fetched before anything is applied.
        const WinRect r = unpackPosition(QByteArray(buf, n), WinRect::fromOuter(sink.currentOuterBounds()));
        if (const std::optional<QRect> bounds = saneWindowRect(r, sink.screenGeometries())) {
            sink.setOuterBounds(*bounds);
            result = true;
        }
    });
    return result;
}

QString settingsProblemText(const QList<SettingsProblem>& problems, const QString& storePath)
{
    QStringList parts;
    // The three-argument arg() fills its places in one pass, so a %2 inside a message is not taken
    // for a place marker.
    for (const SettingsProblem& p : problems)
        parts << QStringLiteral("%1\nSettings file: %2\nValue: %3").arg(p.message, QDir::toNativeSeparators(storePath), p.value);
    return parts.join(QStringLiteral("\n\n"));
}

void saveSettings(const SavedSettings& s, const QString& storePath)
{
    TRegistry reg(KEY_WRITE, storePath);
    if (!reg.OpenKey(settingsKeyPath(), true))
        return;
    reg.WriteInteger(QStringLiteral("zoom"), s.fontSize);
    reg.WriteString(QStringLiteral("textbgnd"), s.textBackground);
    reg.WriteInteger(QStringLiteral("TBTop"), s.toolbarsTop ? 1 : 0);
    reg.WriteString(QStringLiteral("Skin"), s.skin);
    reg.WriteInteger(QStringLiteral("Large"), s.large ? 1 : 0);
    // Must stay the counterpart of the reading in loadSettings: four 32-bit fields, 16 bytes in
    // all.
    const QByteArray pos = packPosition(WinRect::fromOuter(s.outerBounds));
    reg.WriteBinaryData(QStringLiteral("position"), pos.constData(), int(pos.size()));
}

float maxPictureHeightFromIni(const QString& iniPath, float current, const QLocale& locale)
{
    if (!QFileInfo(iniPath).isFile())
        return current;
    const TIniFile ini(iniPath);
    if (!ini.ValueExists(QStringLiteral("zoom"), QStringLiteral("maxheight")))
        return current;
    // The check below sees the value after narrowing to float, so a text like 1e-60, which becomes
    // zero, is rejected too.
    const float v = float(ini.ReadFloat(QStringLiteral("zoom"), QStringLiteral("maxheight"), 0.75, locale));
    // Zero, a negative share or not-a-number would give a viewer of a pixel or two that looks
    // like a frozen program: such a value is taken as absent.
    if (!std::isfinite(v) || v <= 0.0f)
        return current;
    return v;
}

} // namespace kv
