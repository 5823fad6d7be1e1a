/*
 * Keeps a tree of clips in memory, with their playback state, labels and frame scripts, behind the
 * display interface the interpreter works on. A parent owns its children, while tests hold plain
 * pointers to them and set or read the public fields directly. Moving the playhead only changes
 * fields, and frameActions() hands out stored scripts without running them.
 */
#pragma once
// A display list in memory, enough for scripts to walk, play and label.
#include "swf/avm1/display.h"

#include <QMap>
#include <memory>
#include <vector>

namespace avm1test {

class FakeClip : public swf::avm1::DisplayNode {
public:
    // A clip with a parent must come from new, since the parent takes ownership here; one without
    // belongs to the caller.
    FakeClip(const QString &name, FakeClip *parent, int frames = 1) : m_name(name), m_parent(parent), m_frames(frames)
    {
        if (parent)
            parent->m_kids.push_back(std::unique_ptr<FakeClip>(this));
    }
    QString name() const override { return m_name; }
    void setName(const QString &n) override { m_name = n; }
    DisplayNode *parent() const override { return m_parent; }
    QVector<DisplayNode *> children() const override
    {
        QVector<DisplayNode *> v;
        for (auto &k : m_kids)
            v.append(k.get());
        return v;
    }
    bool isTimeline() const override { return true; }
    int currentFrame() const override { return frame; }
    int totalFrames() const override { return m_frames; }
    bool isPlaying() const override { return playing; }
    void play() override { playing = true; }
    void stop() override { playing = false; }
    // Out-of-range frames are pulled in: with 10 frames, 0 lands on 1 and 12 on 10.
    void gotoFrame(int f, bool andPlay) override { frame = std::clamp(f, 1, m_frames); playing = andPlay; }
    int frameOfLabel(const QString &l) const override
    {
        // QMap lookup is case-sensitive, so the labels are scanned instead; 0 can mean "no such
        // label" because frames count from 1.
        for (auto it = labels.begin(); it != labels.end(); ++it)
            if (it.key().compare(l, Qt::CaseInsensitive) == 0)
                return it.value();
        return 0;
    }
    QVector<swf::avm1::Code> frameActions(int f) const override
    {
        QVector<swf::avm1::Code> out;
        for (const QByteArray &b : actions.value(f))
            out.append(swf::avm1::Code{b, 0, int(b.size())});
        return out;
    }
    double number(swf::avm1::ClipProp p) const override { return props.value(int(p), p == swf::avm1::ClipProp::Visible ? 1 : 0); }
    void setNumber(swf::avm1::ClipProp p, double v) override { props[int(p)] = v; }

    int frame = 1;
    bool playing = true;
    QMap<QString, int> labels;
    QMap<int, QList<QByteArray>> actions;
    QMap<int, double> props;

private:
    QString m_name;
    FakeClip *m_parent;
    int m_frames;
    std::vector<std::unique_ptr<FakeClip>> m_kids;
};

} // namespace avm1test
