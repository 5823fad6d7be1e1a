/*
 * Presents the answer strip to assistive tools as a list with one item per question. Qt calls the
 * installed factory for a strip, and the resulting list interface makes its cell interfaces on
 * demand, registers them with QAccessible and keeps their ids. Cells hold only the strip and an
 * index, so names, rectangles and states are read afresh at each query. Focus moves between cells
 * are not widget focus changes, so they are announced separately.
 */
#include "tests/AnswerStripAccess.h"

#include "tests/TopicTest.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <map>

namespace {

// One cell of the strip. Cells are not widgets, so the strip's interface owns their interfaces
// and they reach their question through the strip.
class AnswerCellAccessible : public QAccessibleInterface {
public:
    AnswerCellAccessible(TAnswerStripBox* strip, int index) : m_strip(strip), m_index(index) {}

    // The pointer turns null when the strip is destroyed, and a registered cell stays in the map
    // when the question count falls; both cases make the cell invalid.
    bool isValid() const override { return m_strip && m_index < m_strip->form()->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_strip ? m_strip->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_strip.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_strip->cellName(m_index);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_strip->cellRect(m_index);
        // cellRect is in the strip's coordinates, while accessibility rectangles are in screen
        // coordinates.
        return QRect(m_strip->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.focusable = true;
        s.selectable = true;
        // Focus and selection are separate: the focused cell counts only while the strip has the
        // keyboard, and the selected one is the form's current question.
        s.focused = m_strip->hasFocus() && m_strip->focusedCell() == m_index;
        s.selected = m_strip->form()->FCurrent == m_index;
        return s;
    }

private:
    QPointer<TAnswerStripBox> m_strip;
    int m_index;
};

class AnswerStripAccessible : public QAccessibleWidget {
public:
    explicit AnswerStripAccessible(TAnswerStripBox* strip) : QAccessibleWidget(strip, QAccessible::List) {}
    ~AnswerStripAccessible() override
    {
        // Registered interfaces live in Qt's registry, so the cells are deleted there by id along
        // with their list.
        for (const auto& [index, id] : m_cells)
            QAccessible::deleteAccessibleInterface(id);
    }

    TAnswerStripBox* strip() const { return static_cast<TAnswerStripBox*>(widget()); }
    int childCount() const override { return strip()->form()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A cell is registered on first request and found by its id afterwards, so repeated
        // queries for one index return the same interface.
        auto it = m_cells.find(index);
        if (it == m_cells.end()) {
            auto* cell = new AnswerCellAccessible(strip(), index);
            it = m_cells.emplace(index, QAccessible::registerAccessibleInterface(cell)).first;
        }
        return QAccessible::accessibleInterface(it->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only cells already handed out by child() can match.
        for (const auto& [index, id] : m_cells)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        return strip()->hasFocus() ? child(strip()->focusedCell()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = strip()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (strip()->cellRect(i).contains(local))
                return child(i);
        return nullptr;
    }

private:
    // Mutable because child() is const yet fills the map.
    mutable std::map<int, QAccessible::Id> m_cells;
};

QAccessibleInterface* stripFactory(const QString&, QObject* object)
{
    if (auto* strip = qobject_cast<TAnswerStripBox*>(object))
        return new AnswerStripAccessible(strip);
    // Null leaves objects of other classes to other factories.
    return nullptr;
}

} // namespace

namespace kv {

void installAnswerStripAccessibility()
{
    // The static initialiser runs once, so repeated calls install a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(stripFactory);
        return true;
    }();
    (void)installed;
}

void announceAnswerCellFocus(TAnswerStripBox* strip)
{
    if (!strip->hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(strip);
    if (QAccessibleInterface* cell = list ? list->child(strip->focusedCell()) : nullptr) {
        // The event is built from the interface because a cell has no QObject of its own.
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace kv
