/*
 * A titled section that shows a chart and a table of the same figures side by side in one row. The
 * caller fills the table with setTable and hands over a chart with setChart; clicking a bar or a
 * line point then selects the matching table row. The chart view's context menu offers copy and
 * save-as-PNG, and savePng writes through data::SafeFileWrite. Object names are built from `name`,
 * so each part can be found by name.
 */
#include "charttable.h"

#include "data/filesafety.h"
#include "ui/dialogs.h"

#include <QAbstractAxis>
#include <QAbstractBarSeries>
#include <QAction>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QXYSeries>

using namespace Qt::StringLiterals;

namespace overview {

ChartTable::ChartTable(const QString& title, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(name + u"Section"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(name + u"Title"_s);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    heading->setFont(bold);
    outer->addWidget(heading);

    // m_row holds the chart at index 0 and the table at index 1, the order that setShares relies
    // on; addBeside appends further widgets after them.
    auto* row = m_row = new QHBoxLayout;
    m_view = new QChartView(this);
    m_view->setObjectName(name + u"Chart"_s);
    m_view->setAccessibleName(title);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(420, 280);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &ChartTable::showChartMenu);
    m_copyAction = new QAction(u"复制图表"_s, this);
    m_copyAction->setObjectName(name + u"CopyAction"_s);
    connect(m_copyAction, &QAction::triggered, this, &ChartTable::copyChart);
    m_saveAction = new QAction(u"保存为PNG图片…"_s, this);
    m_saveAction->setObjectName(name + u"SaveAction"_s);
    connect(m_saveAction, &QAction::triggered, this, &ChartTable::saveChart);
    // Stretch 3 against the table's 2: the chart takes three fifths of the row's spare width.
    row->addWidget(m_view, 3);

    m_model = new QStandardItemModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(name + u"Table"_s);
    m_table->setAccessibleName(title + u"（表）"_s);
    m_table->setModel(m_model);
    setUpTable(m_table);
    m_table->setMinimumHeight(280);
    row->addWidget(m_table, 2);
    outer->addLayout(row);
}

// Read-only, with whole-row single selection, to match selectRow, which highlights one row at a
// time.
void ChartTable::setUpTable(QTableView* table)
{
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
}

QChart* ChartTable::chart() const
{
    return m_view->chart();
}

// Replaces all headers and rows. Cells after the first are right-aligned as figures. keys[r],
// where given, is stored as UserRole data on row r's first cell; rows beyond the keys get none.
void ChartTable::setTable(const QStringList& headers, const QList<QStringList>& rows, const QList<qint64>& keys)
{
    m_model->clear();
    m_model->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows.size(); ++r) {
        QList<QStandardItem*> items;
        for (int c = 0; c < rows[r].size(); ++c) {
            auto* item = new QStandardItem(rows[r][c]);
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        if (r < keys.size() && !items.isEmpty())
            items.first()->setData(keys[r], Qt::UserRole);
        m_model->appendRow(items);
    }
    m_table->resizeColumnsToContents();
}

// Takes ownership of `chart` and deletes the view's previous chart unless it is the same one.
// `upsideDown` says the bars run opposite to the table rows; e.g. with 5 rows, a click on bar 0
// selects row 4.
void ChartTable::setChart(QChart* chart, bool upsideDown)
{
    QChart* old = m_view->chart();
    m_view->setChart(chart);
    if (old && old != chart)
        delete old;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The page's CJK font, a size smaller on the axes so that labels are not cut short.
    QFont small = font();
    small.setFamilies({ u"WenQuanYi Zen Hei"_s });
    small.setPixelSize(11);
    chart->legend()->setFont(small);
    // Only axes already attached to the chart get the smaller font, so axes must be added before
    // this call.
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsFont(small);
        axis->setTitleFont(small);
    }
    for (QAbstractSeries* s : chart->series()) {
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s))
            connect(bars, &QAbstractBarSeries::clicked, this, [this, upsideDown](int index, QBarSet*) {
                selectRow(upsideDown ? m_model->rowCount() - 1 - index : index);
            });
        else if (auto* line = qobject_cast<QXYSeries*>(s))
            connect(line, &QXYSeries::clicked, this,
                [this](const QPointF& p) { selectRow(static_cast<int>(std::lround(p.x()))); });
    }
}

void ChartTable::addBeside(QWidget* w, int stretch)
{
    m_row->addWidget(w, stretch);
}

// Resets the stretch of the chart (index 0) and the table (index 1) only; widgets added by
// addBeside keep theirs.
void ChartTable::setShares(int chart, int table)
{
    m_row->setStretch(0, chart);
    m_row->setStretch(1, table);
}

// A row outside the model is ignored, so a click beyond the table's rows does nothing.
void ChartTable::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_table->selectRow(row);
    m_table->scrollTo(m_model->index(row, 0));
}

// Copies the view as it is drawn now, at its current size.
void ChartTable::copyChart() const
{
    QGuiApplication::clipboard()->setPixmap(m_view->grab());
}

// Encodes the PNG in memory first, so a failed grab never opens the file; SafeFileWrite then
// writes it and supplies the error text on failure.
bool ChartTable::savePng(const QString& path, QString* error) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_view->grab().save(&buffer, "PNG")) {
        *error = u"无法生成图表图片。"_s;
        return false;
    }
    data::SafeFileWrite out(path);
    if (!out.open() || !out.write(bytes) || !out.commit()) {
        *error = out.error();
        return false;
    }
    return true;
}

void ChartTable::saveChart()
{
    QString path = ui::dialogs().getSaveFileName(this, u"保存图表"_s, m_title + u".png"_s, u"PNG 图片 (*.png)"_s);
    if (path.isEmpty())
        return;
    // Appends .png when the typed name lacks it; the check ignores case, so a name ending in .PNG
    // is kept as typed.
    if (!path.endsWith(u".png"_s, Qt::CaseInsensitive))
        path += u".png"_s;
    QString error;
    if (!savePng(path, &error))
        ui::showError(this, error);
}

// `at` is in the view's coordinates and is mapped to the screen. exec() blocks until the menu
// closes, so a menu on the stack suffices.
void ChartTable::showChartMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.setObjectName(u"chartMenu"_s);
    menu.addActions(chartActions());
    menu.exec(m_view->mapToGlobal(at));
}

} // namespace overview
