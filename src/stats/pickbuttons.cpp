#include "pickbuttons.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace stats {
namespace {

void setUpButton(QToolButton* b, const QString& name)
{
    b->setArrowType(Qt::DownArrow);
    b->setFixedWidth(20);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setFocusPolicy(Qt::StrongFocus);
}

QFrame* makePopup(QWidget* owner, QWidget* content)
{
    auto* popup = new QFrame(owner, Qt::Popup);
    popup->setFrameShape(QFrame::Box);
    auto* l = new QVBoxLayout(popup);
    l->setContentsMargins(1, 1, 1, 1);
    l->addWidget(content);
    return popup;
}

// Below the button, its right edge at the edit's side, kept on the screen.
void showBelow(QWidget* button, QFrame* popup)
{
    popup->adjustSize();
    QPoint at = button->mapToGlobal(QPoint(button->width() - popup->width(), button->height()));
    if (const QScreen* screen = button->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - popup->width())));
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
    m_popup = makePopup(this, m_calendar);
    connect(this, &QToolButton::clicked, this, &DatePickButton::openCalendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePickButton::choose);
    connect(m_calendar, &QCalendarWidget::activated, this, &DatePickButton::choose);
}

void DatePickButton::openCalendar()
{
    m_calendar->setSelectedDate(m_date);
    showBelow(this, m_popup);
    m_calendar->setFocus();
}

void DatePickButton::choose(const QDate& date)
{
    // A click can also activate: only the first of the two is the pick.
    if (!m_popup->isVisible() || !date.isValid())
        return;
    m_popup->hide();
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
    const std::optional<QStringList> values = m_source ? m_source() : std::nullopt;
    if (!values)
        return;
    m_list->clear();
    m_list->addItems(*values);
    const int rows = qBound(1, static_cast<int>(values->size()), 15);
    const int rowHeight = m_list->count() > 0 ? m_list->sizeHintForRow(0) : m_list->fontMetrics().height() + 4;
    m_list->setFixedHeight(rows * rowHeight + 2 * m_list->frameWidth() + 2);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    showBelow(this, m_popup);
    m_list->setFocus();
}

void LookupButton::choose(const QString& text)
{
    if (!m_popup->isVisible())
        return;
    m_popup->hide();
    emit picked(text);
}

} // namespace stats
