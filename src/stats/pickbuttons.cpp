/*
 * Builds two narrow drop-down buttons, each opening a popup below itself: one holds a calendar,
 * the other a list read from a source at each opening. Each emits picked when the user chooses.
 * Both share setUpButton, makePopup and showBelow. The popup is a Qt::Popup frame parented to its
 * button and named pickPopup; the accessibility factory here finds it by that name and reports it
 * as the button's child. Opening announces the popup's start and its current entry, and a Hide
 * filter announces its end.
 */
#include "pickbuttons.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace stats {
namespace {

// A pick button as screen readers see it: a drop-down button whose one child,
// while it is open, is its popup (the popup's own parent is the button).
class PickButtonAccessible : public QAccessibleWidget {
public:
    explicit PickButtonAccessible(QWidget* button)
        : QAccessibleWidget(button, QAccessible::ButtonDropDown)
    {
        // Registers clicked as the signal through which the button controls what it opens.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    // The child count follows the popup's visibility, so a closed popup is no part of the
    // accessible tree.
    int childCount() const override { return popupShown() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && popupShown() ? QAccessible::queryAccessibleInterface(popup()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return popupShown() && child && child->object() == popup() ? 0 : -1;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = popupShown();
        s.collapsed = !popupShown();
        return s;
    }
    QStringList actionNames() const override { return { pressAction(), showMenuAction() }; }
    // Both action names click the button, which opens the popup through its clicked connection;
    // any other name goes to the base class.
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == showMenuAction())
            static_cast<QToolButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // Looked up when asked: the interface may be made while the button is being built.
    QFrame* popup() const { return widget()->findChild<QFrame*>(u"pickPopup"_s, Qt::FindDirectChildrenOnly); }
    // False while no popup exists yet, as when the interface is made before makePopup has run.
    bool popupShown() const
    {
        const QFrame* p = popup();
        return p && p->isVisible();
    }
};

// The popup window itself: a window whose parent is the button that opened it.
class PopupAccessible : public QAccessibleWidget {
public:
    explicit PopupAccessible(QWidget* popup)
        : QAccessibleWidget(popup, QAccessible::Window)
    {
    }
    QAccessibleInterface* parent() const override
    {
        // Reports the button as parent, matching the child that PickButtonAccessible gives, so the
        // tree reads the same from both ends.
        return QAccessible::queryAccessibleInterface(widget()->parentWidget());
    }
};

QAccessibleInterface* pickAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // Matched on the class name Qt passes, namespace included. The popup needs both its object
    // name and the QFrame class, so other frames keep Qt's own interfaces.
    if (className == u"stats::DatePickButton"_s || className == u"stats::LookupButton"_s)
        return new PickButtonAccessible(static_cast<QWidget*>(object));
    if (object->objectName() == u"pickPopup"_s && className == u"QFrame"_s)
        return new PopupAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installAccessibility()
{
    // The function-local static runs the lambda once, so the factory is installed a single time
    // however many buttons are built.
    static const bool installed = [] {
        QAccessible::installFactory(&pickAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// Tells screen readers that the popup opened, with the entry under the cursor as
// the focus (the view tells that itself on a change of its current entry with the
// focus in it).
void tellOpened(QFrame* popup, QAbstractItemView* view)
{
    QAccessibleEvent opened(popup, QAccessible::PopupMenuStart);
    QAccessible::updateAccessibility(&opened);
    if (!view)
        return;
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && view->hasFocus()) {
        // Clearing and then restoring the current index, with the selection untouched, makes the
        // view see a change of its current entry. The view then tells that entry as the focus,
        // though it was current already.
        view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
}

// Tells screen readers that the popup closed, however it closed (a pick, Esc, a
// click elsewhere).
class ClosingTeller : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Hide) {
            QAccessibleEvent closed(watched, QAccessible::PopupMenuEnd);
            QAccessible::updateAccessibility(&closed);
        }
        // Returning false lets the Hide event still reach the popup.
        return false;
    }
};

void setUpButton(QToolButton* b, const QString& name)
{
    installAccessibility();
    b->setArrowType(Qt::DownArrow);
    b->setFixedWidth(20);
    b->setAccessibleName(name);
    b->setToolTip(name);
    // StrongFocus lets the button take focus by Tab and by click, so it can be opened from the
    // keyboard.
    b->setFocusPolicy(Qt::StrongFocus);
}

QFrame* makePopup(QWidget* owner, QWidget* content)
{
    // Parented to the button, the popup is deleted with it and has it as its accessible parent;
    // Qt::Popup closes it on Esc or on a click elsewhere.
    auto* popup = new QFrame(owner, Qt::Popup);
    popup->setObjectName(u"pickPopup"_s);
    popup->setAccessibleName(owner->accessibleName());
    popup->setFrameShape(QFrame::Box);
    // The teller is the popup's child and is deleted with it.
    popup->installEventFilter(new ClosingTeller(popup));
    auto* l = new QVBoxLayout(popup);
    l->setContentsMargins(1, 1, 1, 1);
    l->addWidget(content);
    return popup;
}

// Below the button, its right edge at the edit's side, kept on the screen.
void showBelow(QWidget* button, QFrame* popup)
{
    popup->adjustSize();
    // Right edges line up. For example, a button at global x 500 that is 20 wide, with a popup 200
    // wide, gives x = 320.
    QPoint at = button->mapToGlobal(QPoint(button->width() - popup->width(), button->height()));
    if (const QScreen* screen = button->screen()) {
        const QRect area = screen->availableGeometry();
        // x is kept between the screen's left edge and its right edge less the popup width. With
        // an area of 0..1919 and a 200-wide popup, the bound is 1719. qMax keeps that bound at the
        // left edge when the popup is wider than the screen.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - popup->width())));
        // A popup that would run past the bottom of the screen goes above the button instead, its
        // bottom at the button's top.
        if (at.y() + popup->height() > area.bottom())
            at.setY(button->mapToGlobal(QPoint(0, 0)).y() - popup->height());
    }
    popup->move(at);
    popup->show();
}

} // namespace

DatePickButton::DatePickButton(const QString& name, QWidget* parent)
    : QToolButton(parent)
    , m_date(QDate::currentDate())
{
    setUpButton(this, name);
    m_calendar = new QCalendarWidget;
    m_calendar->setObjectName(u"calendar"_s);
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setGridVisible(true);
    m_calendar->setAccessibleName(name);
    m_popup = makePopup(this, m_calendar);
    connect(this, &QToolButton::clicked, this, &DatePickButton::openCalendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePickButton::choose);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePickButton::choose);
}

void DatePickButton::openCalendar()
{
    // Each opening starts on the stored date, not on whatever the calendar showed last.
    m_calendar->setSelectedDate(m_date);
    showBelow(this, m_popup);
    m_calendar->setFocus();
    tellOpened(m_popup, m_calendar->findChild<QAbstractItemView*>());
}

void DatePickButton::choose(const QDate& date)
{
    // A click can also activate: only the first of the two is the pick.
    if (!m_popup->isVisible() || !date.isValid())
        return;
    m_popup->hide();
    // Stored so that the next opening starts on the date just picked.
    m_date = date;
    emit picked(date);
}

LookupButton::LookupButton(const QString& name, Source source, QWidget* parent)
    : QToolButton(parent)
    , m_source(std::move(source))
{
    setUpButton(this, name);
    m_list = new QListWidget;
    m_list->setObjectName(u"list"_s);
    m_list->setAccessibleName(name);
    m_list->setMinimumWidth(180);
    m_popup = makePopup(this, m_list);
    connect(this, &QToolButton::clicked, this, &LookupButton::openList);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(item->text()); });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(item->text()); });
}

void LookupButton::openList()
{
    // An empty Source function is treated like a source that returns nothing, and the list stays
    // closed.
    const std::optional<QStringList> values = m_source ? m_source() : std::nullopt;
    if (!values)
        return;
    m_list->clear();
    m_list->addItems(*values);
    // Shows between 1 and 15 rows: 40 values give 15 rows and a scroll bar, and no values still
    // give one row.
    const int rows = qBound(1, static_cast<int>(values->size()), 15);
    // An empty list has no row to measure, so the font height plus 4 stands in.
    const int rowHeight = m_list->count() > 0 ? m_list->sizeHintForRow(0) : m_list->fontMetrics().height() + 4;
    m_list->setFixedHeight(rows * rowHeight + 2 * m_list->frameWidth() + 2);
    // The cursor starts on the first value, so Enter picks it and tellOpened has an entry to
    // announce.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    showBelow(this, m_popup);
    m_list->setFocus();
    tellOpened(m_popup, m_list);
}

void LookupButton::choose(const QString& text)
{
    // A click and an activation can both arrive for one choice; only the first finds the popup
    // visible.
    if (!m_popup->isVisible())
        return;
    m_popup->hide();
    emit picked(text);
}

} // namespace stats
