#include "shell/ShellSettings.h"

#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>

namespace kv {

QByteArray packPosition(const WinRect& r)
{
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

bool loadSettings(SettingsSink& sink, const QString& storePath)
{
    bool result = false;
    TRegistry reg(KEY_READ, storePath);
    // The key is closed on every path by the reader's destructor, also when a read raises.
    if (!reg.OpenKeyReadOnly(settingsKeyPath())) {
        sink.setSkinByName(defaultSkinSetting());
        sink.setFontSize(2);
        return false;
    }
    if (reg.ValueExists(QStringLiteral("textbgnd")))
        sink.setTextBackground(reg.ReadString(QStringLiteral("textbgnd")));
    if (reg.ValueExists(QStringLiteral("zoom")))
        sink.setFontSize(reg.ReadInteger(QStringLiteral("zoom")));
    if (reg.ValueExists(QStringLiteral("TBTop")) && reg.ReadInteger(QStringLiteral("TBTop")) == 0)
        sink.moveToolbarsToBottom();
    if (reg.ValueExists(QStringLiteral("Skin")))
        sink.setSkinByName(reg.ReadString(QStringLiteral("Skin")));
    else
        sink.setSkinByName(defaultSkinSetting());
    if (reg.ValueExists(QStringLiteral("Large")) && reg.ReadInteger(QStringLiteral("Large")) != 0)
        sink.checkLargeButtons();
    if (reg.ValueExists(QStringLiteral("position"))) {
        char buf[16];
        const int n = reg.ReadBinaryData(QStringLiteral("position"), buf, sizeof buf);
        const WinRect r = unpackPosition(QByteArray(buf, n), WinRect::fromOuter(sink.currentOuterBounds()));
        sink.setOuterBounds(r.toQRect());
        result = true;
    }
    return result;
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
    return float(ini.ReadFloat(QStringLiteral("zoom"), QStringLiteral("maxheight"), 0.75, locale));
}

} // namespace kv
