#pragma once
// One section of the overview page: a chart and the same figures as a table beside
// it, so that a screen reader and a keyboard user read what the chart shows. A click
// on a bar or a point selects its row; the chart's context menu copies it or saves it
// as PNG.
#include <QStringList>
#include <QWidget>

class QAction;
class QChart;
class QChartView;
class QHBoxLayout;
class QStandardItemModel;
class QTableView;

namespace overview {

class ChartTable : public QWidget {
    Q_OBJECT
public:
    // `name`: the object names' stem ("months" gives monthsChart, monthsTable).
    ChartTable(const QString& title, const QString& name, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QChartView* chartView() const { return m_view; }
    QChart* chart() const;
    QTableView* table() const { return m_table; }
    QStandardItemModel* model() const { return m_model; }

    // The table's columns; the rows: the first cell is text, the others figures
    // (right-aligned). `keys` (optional) are kept in Qt::UserRole of the first cell.
    void setTable(const QStringList& headers, const QList<QStringList>& rows, const QList<qint64>& keys = {});
    // The chart is made again by the page for new figures; a click on a series
    // (bar set or line) selects row `index` of the table.
    // `upsideDown`: bar i stands for row count - 1 - i (a chart across, top row first).
    void setChart(QChart* chart, bool upsideDown = false);
    void selectRow(int row);
    // Another widget beside the table (the stock's oldest cars).
    void addBeside(QWidget* w, int stretch);
    // How the width is shared between the chart and the table.
    void setShares(int chart, int table);
    // A table of figures as the page shows them: read-only, whole rows selected
    // one at a time, alternating colours, no row numbers, the last column stretched.
    static void setUpTable(QTableView* table);

    // The chart as an image; written through the safe writer. False with the
    // reason in Chinese.
    bool savePng(const QString& path, QString* error) const;
    void copyChart() const;
    // Asks where, then savePng; a failure is shown.
    void saveChart();
    // The chart's context menu: 复制图表, 保存为PNG图片….
    QList<QAction*> chartActions() const { return { m_copyAction, m_saveAction }; }

private:
    void showChartMenu(const QPoint& at);

    QHBoxLayout* m_row = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_saveAction = nullptr;

    QString m_title;
    QChartView* m_view = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
};

} // namespace overview
