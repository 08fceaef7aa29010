/*
 * Turns Enter, Down and Up into focus steps over a fixed list of fields. setFields installs this
 * object as the event filter on each field and on its inner line edit, eventFilter maps the key to
 * +1 or -1, and move walks the list from the field that holds the widget.
 */
#include "focusmover.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace ui {

FocusMover::FocusMover(QObject* parent)
    : QObject(parent)
{
}

void FocusMover::setFields(const QVector<QWidget*>& fields)
{
    // The old fields are QPointers, so a field destroyed since then is null and skipped.
    for (const auto& w : std::as_const(m_fields)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_fields.clear();
    QWidget* previous = nullptr;
    for (QWidget* w : fields) {
        if (!w)
            continue;
        m_fields.append(w);
        w->installEventFilter(this);
        // Keys typed into an editable combo or a date editor reach their inner line edit.
        if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit())
            cb->lineEdit()->installEventFilter(this);
        for (auto* le : w->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
            le->installEventFilter(this);
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

int FocusMover::indexOf(const QWidget* w) const
{
    // Walks up the parents, so a key typed in a field's inner line edit maps to the field itself.
    for (; w; w = w->parentWidget()) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i] == w)
                return i;
        }
    }
    return -1;
}

bool FocusMover::move(const QWidget* from, int step)
{
    const int n = static_cast<int>(m_fields.size());
    const int start = indexOf(from);
    if (start < 0 || n == 0)
        return false;
    for (int k = 1; k <= n; ++k) {
        // Wraps both ways: with n = 4, start 0 and step -1, k = 1 gives ((-1) % 4 + 4) % 4 = 3. At
        // k = n the loop comes back to the start field itself.
        QWidget* w = m_fields[((start + step * k) % n + n) % n];
        if (w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool FocusMover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped, so the keypad's Enter counts as Enter.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    int step = 0;
    if (mods == Qt::NoModifier) {
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            step = 1;
            break;
        case Qt::Key_Up:
            step = -1;
            break;
        default:
            break;
        }
    }
    if (step == 0)
        return QObject::eventFilter(watched, event);
    // An open drop-down list keeps its keys.
    if (auto* cb = qobject_cast<QComboBox*>(watched); cb && cb->view() && cb->view()->isVisible())
        return false;
    // Accepting the override makes Qt send the key on to this widget as a KeyPress, where the
    // focus is then moved.
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key so no window shortcut or default button takes it.
        event->accept();
        return true;
    }
    // The key is swallowed even when no field could take the focus.
    move(qobject_cast<QWidget*>(watched), step);
    return true;
}

} // namespace ui
