#pragma once
// The footer row under the report grid: one label per grid column, each standing
// under its column wherever the user has moved or resized it, and scrolled with
// the grid. The labels are real widgets with their text, so a screen reader reads
// the totals as the user sees them.
#include <QFrame>
#include <QVector>

class QHeaderView;
class QLabel;
class QTableView;

namespace stats {

class ReportFooter : public QFrame {
    Q_OBJECT
public:
    // Follows `grid`, whose model has its columns already.
    explicit ReportFooter(QTableView* grid, QWidget* parent = nullptr);

    // The text under a column (by the model's column number); empty for none. The
    // tooltip is the text itself unless given.
    void setText(int column, const QString& text, Qt::Alignment alignment, const QString& toolTip = {});
    void clear();
    QString text(int column) const;
    QLabel* label(int column) const;

    // A second line of figures that belong to no single column, starting under
    // `column` (kept inside the grid); an empty text takes the line away.
    void setNote(const QString& text, int column, const QString& toolTip = {});
    QString note() const;
    QLabel* noteLabel() const { return m_note; }

    // Puts every label under its column again.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QTableView* m_grid;
    QHeaderView* m_header;
    QVector<QLabel*> m_labels;
    QLabel* m_note = nullptr;
    int m_noteColumn = -1;
};

} // namespace stats
