/*
 * Runs the overview page: a period bar, a summary line, notes and four chart-and-table sections
 * filled from one Figures value. A change of period or a refresh calls read, which runs
 * readFigures on a one-thread pool through a second database connection from the engine's
 * readerOpener, or on the GUI thread when there is none. Only one reading runs at a time: a
 * request made meanwhile waits in m_next, and readingDone starts it in place of showing the
 * outdated result. present puts back the earlier stock when a reading skipped it, and showFigures
 * rewrites every label, table and chart from the figures.
 */
#include "overviewpage.h"

#include "charttable.h"
#include "overviewcharts.h"

#include "data/connection.h"
#include "data/engine.h"
#include "data/filesafety.h"
#include "data/values.h"
#include "ui/dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace overview {
namespace {

// Rounds to whole days, halves away from zero: 12.5 gives 13; no dated cars give a dash.
QString daysText(const std::optional<double>& days)
{
    return days ? QString::number(std::llround(*days)) : u"—"_s;
}

} // namespace

// The current day is asked for through m_today each time it is needed.
OverviewPage::OverviewPage(data::Connection& connection, const QString& programFolder, QWidget* parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_programFolder(programFolder)
    , m_today([] { return QDate::currentDate(); })
{
    setObjectName(u"overviewPage"_s);
    // A single thread, so background readings never run side by side.
    m_pool.setMaxThreadCount(1);
    m_watcher = new QFutureWatcher<Outcome>(this);
    // readingDone runs on the page's thread when the background reading ends.
    connect(m_watcher, &QFutureWatcherBase::finished, this, &OverviewPage::readingDone);
    buildUi();
}

OverviewPage::~OverviewPage()
{
    // A reading under way holds nothing of the page's; it is let finish.
    m_pool.waitForDone();
}

void OverviewPage::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);

    auto* bar = new QHBoxLayout;
    auto* periodLabel = new QLabel(u"期间(&Q)："_s, this);
    m_periodCombo = new QComboBox(this);
    m_periodCombo->setObjectName(u"periodCombo"_s);
    m_periodCombo->addItems({ u"近12个月"_s, u"今年"_s, u"去年"_s, u"自定义"_s });
    // The buddy lets the &Q mnemonic in the label move focus to the combo.
    periodLabel->setBuddy(m_periodCombo);
    auto* fromLabel = new QLabel(u"从："_s, this);
    auto* toLabel = new QLabel(u"到："_s, this);
    m_fromEdit = new QDateEdit(this);
    m_fromEdit->setObjectName(u"fromEdit"_s);
    m_toEdit = new QDateEdit(this);
    m_toEdit->setObjectName(u"toEdit"_s);
    // Both date edits share the format and the calendar popup; setPeriod enables them only under
    // 自定义.
    for (QDateEdit* e : { m_fromEdit, m_toEdit }) {
        e->setDisplayFormat(u"yyyy-MM-dd"_s);
        e->setCalendarPopup(true);
    }
    fromLabel->setBuddy(m_fromEdit);
    toLabel->setBuddy(m_toEdit);
    m_pdfButton = new QPushButton(u"导出PDF"_s, this);
    m_pdfButton->setObjectName(u"pdfButton"_s);
    bar->addWidget(periodLabel);
    bar->addWidget(m_periodCombo);
    bar->addSpacing(12);
    bar->addWidget(fromLabel);
    bar->addWidget(m_fromEdit);
    bar->addWidget(toLabel);
    bar->addWidget(m_toEdit);
    bar->addStretch(1);
    m_busy = new QLabel(u"正在读取数据…"_s, this);
    m_busy->setObjectName(u"busyLabel"_s);
    m_busy->setStyleSheet(u"color: #555555;"_s);
    // Shown only while a background reading runs.
    m_busy->hide();
    bar->addWidget(m_busy);
    bar->addSpacing(8);
    bar->addWidget(m_pdfButton);
    outer->addLayout(bar);

    m_summary = new QLabel(this);
    m_summary->setObjectName(u"summaryLabel"_s);
    // The summary can be selected and copied with the mouse or the keyboard.
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont big = m_summary->font();
    big.setPixelSize(17);
    m_summary->setFont(big);
    m_summary->setStyleSheet(u"color: #1f4e79; padding: 4px 2px;"_s);
    outer->addWidget(m_summary);
    m_note = new QLabel(this);
    m_note->setObjectName(u"noteLabel"_s);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(u"color: #a94400;"_s);
    outer->addWidget(m_note);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"overviewScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* sections = new QVBoxLayout(body);
    sections->setSpacing(14);
    m_months = new ChartTable(u"按月：购入、卖出、销售额与利润"_s, u"months"_s, body);
    m_stock = new ChartTable(u"当前库存：按库龄"_s, u"stock"_s, body);
    m_brands = new ChartTable(u"品牌：利润前十"_s, u"brands"_s, body);
    m_salespeople = new ChartTable(u"业务员"_s, u"salespeople"_s, body);

    // The oldest cars beside the stock's ages; a double-click opens one.
    m_oldest = new QTableView(body);
    m_oldest->setObjectName(u"oldestTable"_s);
    m_oldest->setAccessibleName(u"库存最久的十辆车"_s);
    // The model is parented to the table view, which owns it.
    m_oldest->setModel(new QStandardItemModel(m_oldest));
    ChartTable::setUpTable(m_oldest);
    m_oldest->setToolTip(u"双击打开该车的详细信息"_s);
    // Double-click and activated (Enter on a row, among others) both open the car; openOldest
    // checks the row against the figures shown.
    connect(m_oldest, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { openOldest(i.row()); });
    connect(m_oldest, &QAbstractItemView::activated, this, [this](const QModelIndex& i) { openOldest(i.row()); });
    // The oldest cars' table sits beside the stock's chart and table with stretch 3.
    m_stock->addBeside(m_oldest, 3);
    // Only the months section changes its shares here: chart and table get half the width each.
    m_months->setShares(1, 1);

    for (ChartTable* s : { m_months, m_stock, m_brands, m_salespeople })
        sections->addWidget(s);
    m_footnote = new QLabel(
        u"注：利润只计已卖出的汽车（在库汽车记录的利润是其成本的负数，不计入）。库存天数从购车日期算到卖出日期，"
        "在库汽车算到今天。图中金额以万元计，表中金额以元计。"_s,
        body);
    m_footnote->setObjectName(u"footnoteLabel"_s);
    m_footnote->setWordWrap(true);
    m_footnote->setStyleSheet(u"color: #555555;"_s);
    sections->addWidget(m_footnote);
    sections->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Connected after every widget exists; setPeriod below runs with m_quiet set, so the signals
    // it causes start no reading.
    connect(m_periodCombo, &QComboBox::currentIndexChanged, this, &OverviewPage::periodChosen);
    connect(m_fromEdit, &QDateEdit::dateChanged, this, &OverviewPage::periodChosen);
    connect(m_toEdit, &QDateEdit::dateChanged, this, &OverviewPage::periodChosen);
    connect(m_pdfButton, &QPushButton::clicked, this, &OverviewPage::exportPdf);
    // Only sets the controls; no figures are read here.
    setPeriod(PeriodKind::Last12Months);
}

Period OverviewPage::period() const
{
    // The combo's index is cast straight to PeriodKind, so its four items must stay in the enum's
    // order.
    const auto kind = static_cast<PeriodKind>(m_periodCombo->currentIndex());
    // Under a preset periodOf ignores the date edits; under 自定义 they are the period, swapped when
    // backwards.
    return periodOf(kind, m_today(), { m_fromEdit->date(), m_toEdit->date() });
}

void OverviewPage::setPeriod(PeriodKind kind, const Period& custom)
{
    // The calls below emit the combo's and the date edits' signals; m_quiet makes periodChosen
    // return so no reading starts while the controls are being set.
    m_quiet = true;
    m_periodCombo->setCurrentIndex(static_cast<int>(kind));
    // The user's two dates stay as typed (a period the wrong way round is read
    // the right way round).
    const Period p = kind == PeriodKind::Custom ? custom : periodOf(kind, m_today());
    // Invalid ends leave the edits as they were.
    if (p.from.isValid() && p.to.isValid()) {
        m_fromEdit->setDate(p.from);
        m_toEdit->setDate(p.to);
    }
    // The dates can be edited only under 自定义; under a preset the edits show its dates disabled.
    const bool own = kind == PeriodKind::Custom;
    m_fromEdit->setEnabled(own);
    m_toEdit->setEnabled(own);
    m_quiet = false;
}

void OverviewPage::periodChosen()
{
    if (m_quiet)
        return;
    const auto kind = static_cast<PeriodKind>(m_periodCombo->currentIndex());
    // A preset shows its dates; the two dates are the user's own under 自定义.
    setPeriod(kind, { m_fromEdit->date(), m_toEdit->date() });
    // The stock does not depend on the period: only the other sections are read.
    read({ period(), m_today(), false });
}

void OverviewPage::refresh()
{
    const auto kind = static_cast<PeriodKind>(m_periodCombo->currentIndex());
    if (kind != PeriodKind::Custom) // the dates of a preset follow today
        setPeriod(kind);
    // Refresh always reads the stock too, as it can change while the period stays the same.
    read({ period(), m_today(), true });
}

void OverviewPage::read(Reading r)
{
    // With no database open nothing is read and the figures shown stay.
    if (!m_connection.isOpen())
        return;
    if (m_reading) {
        // Only the newest period is shown; the stock is read if any reading that
        // will not be shown was to read it.
        r.stock = r.stock || m_current.stock || (m_next && m_next->stock);
        // A later request replaces a waiting one, so at most one reading waits.
        m_next = r;
        return;
    }
    const data::ReaderOpener open = m_connection.engine().readerOpener();
    if (!open) { // no second way in (a database in memory): read here
        // Read on the GUI thread, so the page is filled before read returns and no busy state is
        // set.
        present(readFigures(m_connection.engine(), r.period, r.today, r.stock), r);
        return;
    }
    m_reading = true;
    // Remembers the running reading's period and stock flag for readingDone.
    m_current = r;
    m_busy->show();
    m_pdfButton->setEnabled(false); // it would write the figures of before
    // The task captures only the opener and the reading by value; the engine it opens lives and
    // dies inside the task.
    m_watcher->setFuture(QtConcurrent::run(&m_pool, [open, r] {
        Outcome o;
        // A failed opening leaves its reason in the outcome's error.
        std::unique_ptr<data::Engine> engine = open(&o.figures.error);
        o.opened = engine != nullptr;
        if (o.opened)
            o.figures = readFigures(*engine, r.period, r.today, r.stock);
        return o;
    }));
}

void OverviewPage::readingDone()
{
    // The result is taken first, as read below may set a new future on the same watcher.
    Outcome o = m_watcher->result();
    const Reading r = m_current;
    m_reading = false;
    if (m_next) { // what was read is not what is asked for now
        const Reading next = *m_next;
        m_next.reset();
        read(next);
        // If the new reading ran on the GUI thread it has already been shown, so the busy state
        // ends here; otherwise it stays for the new reading.
        if (!m_reading) {
            m_busy->hide();
            m_pdfButton->setEnabled(true);
        }
        return;
    }
    m_busy->hide();
    m_pdfButton->setEnabled(true);
    // The data could not be opened a second time (a file of a folder that may not
    // be written, a server that refuses another connection): read it here.
    if (!o.opened && m_connection.isOpen())
        o.figures = readFigures(m_connection.engine(), r.period, r.today, r.stock);
    present(o.figures, r);
}

void OverviewPage::present(Figures f, const Reading& r)
{
    // A reading without stock carries default stock figures, so the ones shown before are kept;
    // the stock does not change with the period.
    if (!r.stock)
        f.stock = m_figures.stock;
    showFigures(f);
    emit figuresShown();
}

void OverviewPage::showFigures(const Figures& f)
{
    // Kept so present can reuse the stock and openOldest can map a row to a car id.
    m_figures = f;
    int sold = 0;
    double revenue = 0, profit = 0;
    // The totals add up the months, so they cover the same cars as the months table, undated sales
    // left out.
    for (const MonthFigures& m : f.months) {
        sold += m.sold;
        revenue += m.revenue;
        profit += m.profit;
    }
    m_summary->setText(u"%1 至 %2　卖出 %3 辆　销售额 %4 元　利润 %5 元　｜　在库 %6 辆　占用资金 %7 元"_s.arg(
        data::shortDate(f.period.from), data::shortDate(f.period.to), QString::number(sold), data::amountText(revenue),
        data::amountText(profit), QString::number(f.stock.cars), data::amountText(f.stock.capital)));

    QStringList notes;
    if (!f.error.isEmpty())
        notes << u"读取数据失败：%1"_s.arg(f.error);
    if (f.undatedBought > 0)
        notes << u"%1 辆车的购车日期为空或无法识别，未计入各月购入数。"_s.arg(f.undatedBought);
    if (f.undatedSold > 0)
        notes << u"%1 辆已卖出汽车的卖出日期为空或无法识别，未计入各月卖出、品牌和业务员数字。"_s.arg(f.undatedSold);
    if (f.stock.undated > 0)
        notes << u"在库汽车中 %1 辆购车日期为空或无法识别（占用资金 %2 元），未计入库龄。"_s.arg(
            QString::number(f.stock.undated), data::amountText(f.stock.undatedCapital));
    m_note->setText(notes.join(u'\n'));
    m_note->setVisible(!notes.isEmpty());

    QList<QStringList> rows;
    for (const MonthFigures& m : f.months)
        rows << QStringList { monthText(m.month), QString::number(m.bought), QString::number(m.sold),
            data::amountText(m.revenue), data::amountText(m.profit), data::amountText(m.debts),
            daysText(m.averageDays()) };
    m_months->setTable(
        { u"月份"_s, u"购入(辆)"_s, u"卖出(辆)"_s, u"销售额"_s, u"利润"_s, u"其中客户欠款"_s, u"平均库存天数"_s },
        rows);
    m_months->setChart(monthsChart(f));

    rows.clear();
    for (const AgeBand& b : f.stock.bands)
        rows << QStringList { b.label, QString::number(b.cars), data::amountText(b.capital) };
    // The 合计 row takes the stock totals, which include undated cars, so it can exceed the bands'
    // sum by stock.undated cars.
    rows << QStringList { u"合计"_s, QString::number(f.stock.cars), data::amountText(f.stock.capital) };
    m_stock->setTable({ u"库龄"_s, u"车辆(辆)"_s, u"占用资金"_s }, rows);
    m_stock->setChart(stockChart(f));

    // The cast rests on the model buildUi set on this view.
    auto* oldest = static_cast<QStandardItemModel*>(m_oldest->model());
    // clear also drops the header labels, hence they are set again at once.
    oldest->clear();
    oldest->setHorizontalHeaderLabels({ u"购车日期"_s, u"汽车品牌"_s, u"汽车名称"_s, u"库存天数"_s, u"占用资金"_s });
    for (const OldCar& c : f.stock.oldest) {
        QList<QStandardItem*> items { new QStandardItem(data::shortDateOf(c.bought)), new QStandardItem(c.brand),
            new QStandardItem(c.name), new QStandardItem(QString::number(c.days)),
            new QStandardItem(data::amountText(c.capital)) };
        items[0]->setData(c.id, Qt::UserRole);
        items[3]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items[4]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        oldest->appendRow(items);
    }
    m_oldest->resizeColumnsToContents();

    rows.clear();
    for (const GroupFigures& g : f.brands)
        rows << QStringList { nameOrNone(g.name), QString::number(g.sold), data::amountText(g.profit),
            data::amountText(g.averageProfit()), daysText(g.averageDays()) };
    m_brands->setTable({ u"汽车品牌"_s, u"卖出(辆)"_s, u"利润"_s, u"平均每辆利润"_s, u"平均库存天数"_s }, rows);
    m_brands->setChart(brandsChart(f));

    rows.clear();
    for (const GroupFigures& g : f.salespeople)
        rows << QStringList { nameOrNone(g.name), QString::number(g.sold), data::amountText(g.revenue),
            data::amountText(g.profit), data::amountText(g.commission) };
    m_salespeople->setTable({ u"业务员"_s, u"卖出(辆)"_s, u"销售额"_s, u"利润"_s, u"业务提成"_s }, rows);
    m_salespeople->setChart(salespeopleChart(f));
}

void OverviewPage::openOldest(int row)
{
    // Rows of the oldest table and m_figures.stock.oldest come from the same figures in
    // showFigures, so a row index is an index into the list.
    if (row < 0 || row >= m_figures.stock.oldest.size())
        return;
    emit carOpenRequested(m_figures.stock.oldest[row].id);
}

void OverviewPage::exportPdf()
{
    // The suggested name carries the time to the second, so exports made a second or more apart
    // get different names.
    const QString path = ui::askPdfPath(this, m_programFolder,
        u"经营概况"_s + QDateTime::currentDateTime().toString(u"-yyyyMMdd-HHmmss"_s) + u".pdf"_s);
    // Nothing is written for an empty path.
    if (path.isEmpty())
        return;
    QString error;
    // writePdf gives the reason in error, which is shown to the user.
    if (!writePdf(path, &error)) {
        ui::showError(this, error);
        return;
    }
    ui::dialogs().message(
        this, u"信息"_s, u"经营概况已导出为 PDF：\n%1"_s.arg(QDir::toNativeSeparators(path)), ui::Icon::Information);
}

} // namespace overview
