#pragma once
// The narrow drop-down buttons at the right end of the filter edits: one opens a
// calendar, the other a list of values. Either only offers a choice; the window
// writes the choice into the edit beside it, and the edit is what the report reads.
//
// Screen readers see the popups as they see a combo box's list: the open popup is
// the button's accessible child (a popup window is no child of the application
// there), opening and closing it are told as a popup's start and end, and the
// entry under the cursor is told as the focus.
#include <QDate>
#include <QToolButton>
#include <functional>
#include <optional>

class QCalendarWidget;
class QFrame;
class QListWidget;

namespace stats {

class DatePickButton : public QToolButton {
    Q_OBJECT
public:
    // `name` is what the button is called for screen readers and in its tooltip.
    explicit DatePickButton(const QString& name, QWidget* parent = nullptr);

    // The date the calendar opens on. Setting it is no pick.
    void setDate(const QDate& date) { m_date = date; }
    QDate date() const { return m_date; }

    void openCalendar();
    QCalendarWidget* calendar() const { return m_calendar; }
    QFrame* popup() const { return m_popup; }

signals:
    // The user chose a date in the calendar (a click, or Enter).
    void picked(const QDate& date);

private:
    void choose(const QDate& date);

    QDate m_date;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
};

class LookupButton : public QToolButton {
    Q_OBJECT
public:
    // Reads the values each time the list opens; nothing (the reader has told
    // the user why) leaves the list closed.
    using Source = std::function<std::optional<QStringList>()>;
    LookupButton(const QString& name, Source source, QWidget* parent = nullptr);

    void openList();
    QListWidget* list() const { return m_list; }
    QFrame* popup() const { return m_popup; }

signals:
    void picked(const QString& text);

private:
    void choose(const QString& text);

    Source m_source;
    QFrame* m_popup = nullptr;
    QListWidget* m_list = nullptr;
};

} // namespace stats
