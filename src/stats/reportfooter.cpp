/*
 * Keeps one QLabel per grid column, made when the footer is built from the model's column count,
 * plus a note label on an optional second line. place is the one layout step: it sets each label
 * to the visible span of its section. Header resizes, moves and geometry changes, the horizontal
 * scroll bar, and resizes or moves of the grid, its viewport and the footer all call it again.
 * setText and setNote store their text and then call place.
 */
#include "reportfooter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace stats {
namespace {
constexpr int kLine = 26; // one line of totals
}

ReportFooter::ReportFooter(QTableView* grid, QWidget* parent)
    : QFrame(parent)
    , m_grid(grid)
    , m_header(grid->horizontalHeader())
{
    setObjectName(u"footer"_s);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(u"合计"_s);
    setFixedHeight(kLine);
    // Only the columns the model has now get a label; columns added later get none.
    const int n = grid->model() ? grid->model()->columnCount() : 0;
    for (int c = 0; c < n; ++c) {
        auto* l = new QLabel(this);
        l->setObjectName(u"footer%1"_s.arg(c));
        const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
        l->setAccessibleDescription(title + u" 合计"_s); // the name is the total itself
        l->setTextInteractionFlags(Qt::TextSelectableByMouse); // a total can be copied
        l->hide();
        m_labels << l;
    }
    m_note = new QLabel(this);
    m_note->setObjectName(u"footerNote"_s);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_note->hide();
    // Whatever moves a column moves its label.
    connect(m_header, &QHeaderView::sectionResized, this, &ReportFooter::place);
    connect(m_header, &QHeaderView::sectionMoved, this, &ReportFooter::place);
    connect(m_header, &QHeaderView::geometriesChanged, this, &ReportFooter::place);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ReportFooter::place);
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
}

void ReportFooter::setText(int column, const QString& text, Qt::Alignment alignment, const QString& toolTip)
{
    // A column outside the labels is ignored.
    if (column < 0 || column >= m_labels.size())
        return;
    QLabel* l = m_labels[column];
    l->setText(text);
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setToolTip(toolTip.isEmpty() ? text : toolTip);
    place();
}

void ReportFooter::clear()
{
    for (QLabel* l : m_labels)
        l->clear();
    setNote({}, -1);
}

void ReportFooter::setNote(const QString& text, int column, const QString& toolTip)
{
    m_note->setText(text);
    m_note->setToolTip(toolTip.isEmpty() ? text : toolTip);
    m_note->setAccessibleName(text);
    m_noteColumn = column;
    // The note takes a second line; emptying it shrinks the footer back to one line.
    setFixedHeight(text.isEmpty() ? kLine : 2 * kLine);
    place();
}

QString ReportFooter::note() const
{
    return m_note->text();
}

QString ReportFooter::text(int column) const
{
    return column >= 0 && column < m_labels.size() ? m_labels[column]->text() : QString();
}

QLabel* ReportFooter::label(int column) const
{
    return column >= 0 && column < m_labels.size() ? m_labels[column] : nullptr;
}

void ReportFooter::place()
{
    // The grid's cells start at its viewport; sections are measured from there.
    QWidget* viewport = m_grid->viewport();
    // Both points are mapped through the window, so the offset holds whatever lies between the two
    // widgets. A viewport at window x 40 and a footer at 10 give left = 30.
    const int left = viewport->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    const int right = left + viewport->width();
    for (int c = 0; c < m_labels.size(); ++c) {
        QLabel* l = m_labels[c];
        // A label shows only under a visible section, and only when it has text.
        const bool shown = !m_header->isSectionHidden(c) && !l->text().isEmpty();
        // Section positions count from the viewport and go negative when the grid is scrolled
        // right.
        int x = left + m_header->sectionViewportPosition(c);
        int end = x + m_header->sectionSize(c);
        // A column scrolled partly out of the grid shows only its visible part.
        x = qMax(x, left);
        end = qMin(end, right);
        // With left 30 and a 500-wide viewport, right is 530. A section at -50 that is 120 wide
        // gives x = -20, clamped to 30, with its end at 100. The label then sits at 32 with width
        // 66, inset 2 px on each side.
        if (!shown || end <= x) {
            l->hide();
            continue;
        }
        l->setGeometry(x + 2, 0, end - x - 4, kLine);
        l->show();
    }
    if (m_note->text().isEmpty()) {
        m_note->hide();
        return;
    }
    // The note starts under its column, moved left as far as it needs to be read whole.
    const int width = m_note->sizeHint().width();
    int x = left;
    if (m_noteColumn >= 0 && m_noteColumn < m_labels.size() && !m_header->isSectionHidden(m_noteColumn))
        x = left + m_header->sectionViewportPosition(m_noteColumn);
    // Pulled left just far enough to end 4 px inside the right edge, but never left of the
    // viewport. With right 530 and a note 200 wide, x is at most 326.
    x = qMax(left, qMin(x, right - width - 4));
    // The note's width is cut to the room left, so a note wider than the viewport is clipped.
    m_note->setGeometry(x + 2, kLine - 2, qMin(width, right - x - 4), kLine);
    m_note->show();
}

bool ReportFooter::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Resize || e->type() == QEvent::Move)
        place();
    // The footer only watches the grid's events and never takes them.
    return QFrame::eventFilter(watched, e);
}

void ReportFooter::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    place();
}

} // namespace stats
