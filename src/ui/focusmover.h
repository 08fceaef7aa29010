#pragma once
// Moves the focus between the fields of a data-entry window by key: Enter and Down
// go to the next field, Up to the previous one, in the order given. Enter is
// swallowed, so it neither beeps nor starts a new line in a multi-line field.
#include <QObject>
#include <QPointer>
#include <QVector>

class QWidget;

namespace ui {

class FocusMover : public QObject {
    Q_OBJECT
public:
    explicit FocusMover(QObject* parent = nullptr);

    // The fields in focus order; also made the widgets' tab order. Editable combo
    // boxes and date editors are handled with their inner line edit.
    void setFields(const QVector<QWidget*>& fields);
    const QVector<QPointer<QWidget>>& fields() const { return m_fields; }

    // Index of the field that holds `w` (the field itself or a child of it), -1 if none.
    int indexOf(const QWidget* w) const;
    // Moves to the next (+1) or previous (-1) field that can take the focus,
    // wrapping round at either end; true when the focus moved.
    bool move(const QWidget* from, int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVector<QPointer<QWidget>> m_fields;
};

} // namespace ui
