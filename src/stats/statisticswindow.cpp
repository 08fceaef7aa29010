/*
 * Builds the sales statistics window and runs its reports. A change in any filter edit calls
 * runReport(), which gets the mode's statement from buildStatement, marks a bad date, hides the
 * columns of the mode, and then either runs m_result or closes it. showTotals() then sums the
 * result, widens columns and fills the footer. m_mode is the mode asked for and m_shownMode the
 * one the grid is laid out for; runReport() makes the two agree. The export, the PDF and the print
 * preview read content(), which is built from the last result, the grid's visual column order and
 * the filter texts.
 */
#include "statisticswindow.h"

#include "workbookexport.h"

#include "reportprinter.h"

#include "pickbuttons.h"
#include "reportfooter.h"
#include "reportmodel.h"

#include "data/connection.h"
#include "data/filesafety.h"
#include "data/settingsstore.h"
#include "data/values.h"
#include "ui/dialogs.h"
#include "ui/gridsync.h"
#include "ui/windowmemory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <QDir>

#include <QFileInfo>

#include <QDateTime>

#include <limits>

using namespace Qt::StringLiterals;

namespace stats {
namespace {

// The labels of the date edits; buildStatement names a date that is no date by them.
const QString kFromLabel = u"日期 从："_s;
const QString kToLabel = u"到："_s;
// markDateError puts this tooltip back on a date edit once its error is gone.
const QString kDateHint = u"年-月-日，例如 2024-03-05"_s;
// Used as both the minimum and the default section height, so every row has exactly this height.
constexpr int kRowHeight = 25;
constexpr int kTextLength = 100; // far below what the engine's LIKE accepts
constexpr int kWidestColumn = 260; // a fitted text column; longer text shows in its tooltip
constexpr int kRowsMeasured = 300; // a column's width is fitted to its first rows (a dozen screens)

QLabel* buddyLabel(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

// An edit and its pick button side by side, touching.
QHBoxLayout* pair(QWidget* edit, QWidget* button)
{
    auto* l = new QHBoxLayout;
    l->setSpacing(0);
    l->addWidget(edit);
    l->addWidget(button);
    return l;
}

// Every text filter is capped at kTextLength; the date edits narrow this to 19 after they are
// made.
QLineEdit* makeEdit(const QString& name, int width, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedWidth(width);
    e->setMaxLength(kTextLength);
    return e;
}

} // namespace

// m_today starts as the real clock; setToday replaces it for tests. buildUi must come before
// setMode, because setMode writes into m_modeLabel, which buildUi creates. applyModeLayout hides
// the detail mode's columns before anything runs. No report runs here, so the grid stays empty
// until runReport.
StatisticsWindow::StatisticsWindow(data::Connection& connection, const QString& programFolder, QWidget* parent)
    : QDialog(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
            | Qt::WindowCloseButtonHint)
    , m_programFolder(programFolder)
    , m_result(&connection)
    , m_lookups(connection)
    , m_today([] { return QDate::currentDate(); })
{
    setObjectName(u"statisticsWindow"_s);
    setWindowTitle(u"汽车销售统计报表"_s);
    QFont f(u"宋体"_s);
    // The fallback families keep the same look on systems without 宋体.
    f.setFamilies({ u"宋体"_s, u"SimSun"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);
    buildUi();
    setMode(ReportMode::SalesDetail);
    applyModeLayout();
    // This size is what the window takes when the user un-maximizes it.
    resize(1200, 700);
    setWindowState(Qt::WindowMaximized);
}

StatisticsWindow::~StatisticsWindow() = default;

// --- layout ---------------------------------------------------------------------------

void StatisticsWindow::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->setSpacing(4);
    outer->addWidget(buildFilterBand());

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"tabs"_s);
    auto* page = new QWidget(m_tabs);
    page->setObjectName(u"reportPage"_s);

    m_grid = new QTableView(page);
    m_grid->setObjectName(u"grid"_s);
    // The lambda calls m_today at each use, so a clock set later through setToday also reaches the
    // model.
    m_model = new ReportModel(
        &m_result, [this] { return m_today(); }, this);
    m_grid->setModel(m_model);
    // A report reads the cars; it never changes one.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->setItemDelegate(new ReportDelegate(m_grid));
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    header->setTextElideMode(Qt::ElideNone); // long titles wrap onto a second line instead
    // Two text lines plus padding, because header titles wrap instead of eliding.
    header->setFixedHeight(2 * m_grid->fontMetrics().lineSpacing() + 10);
    const auto& cols = reportColumns();
    // Here and in the rest of the window, the grid's logical column c is reportColumns()[c]; the
    // widths are set by logical index.
    for (int c = 0; c < cols.size(); ++c)
        m_grid->setColumnWidth(c, cols[c].width);
    // A width the user gives a column is kept; the others follow their content.
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        // fitColumns and fillFooter set m_fitting around their own setColumnWidth calls. This
        // handler only records a column when the user drags it; otherwise the fitted columns would
        // stop being fitted.
        if (!m_fitting)
            m_userSized.insert(column);
    });
    new ui::GridSync(m_grid, &m_result, this);

    m_footer = new ReportFooter(m_grid, page);
    m_footer->setStyleSheet(u"#footer { background: #f3f7fb; border-top: 1px solid #b5c7da; }"
                            "#footer QLabel { color: #0000ff; }"_s);
    // "合计" stands under whichever column the user moves to the front.
    connect(header, &QHeaderView::sectionMoved, this, &StatisticsWindow::fillFooter);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(m_grid, 1);
    pageLayout->addWidget(m_footer);
    m_tabs->addTab(page, u"统计资料"_s);

    // Over the right of the tab strip: the report's title and the print options.
    auto* corner = new QWidget(m_tabs);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(8, 0, 4, 2);
    m_modeLabel = new QLabel(corner);
    m_modeLabel->setObjectName(u"modeLabel"_s);
    m_modeLabel->setStyleSheet(u"font-weight: bold; color: #1f4e79;"_s);
    cornerLayout->addWidget(m_modeLabel);
    cornerLayout->addSpacing(24);
    m_printPanel = new QWidget(corner);
    m_printPanel->setObjectName(u"printPanel"_s);
    auto* panelLayout = new QHBoxLayout(m_printPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(u"可以用鼠标直接调整栏目打印位置、行高、列宽，打印的对账单会自动调整。"_s, m_printPanel);
    hint->setObjectName(u"printHint"_s);
    QFont hintFont(font());
    hintFont.setFamilies({ u"新宋体"_s, u"NSimSun"_s, u"WenQuanYi Zen Hei"_s });
    hint->setFont(hintFont);
    hint->setStyleSheet(u"color: #ff0000;"_s);
    m_landscapeBox = new QCheckBox(u"横向打印"_s, m_printPanel);
    m_landscapeBox->setObjectName(u"landscapeBox"_s);
    ui::rememberCheck(m_landscapeBox, u"statisticsWindow/landscape"_s); // per computer, as the window's size
    panelLayout->addWidget(hint);
    panelLayout->addWidget(m_landscapeBox);
    cornerLayout->addWidget(m_printPanel);
    // The corner widget shares the tab strip's row, beside the single tab.
    m_tabs->setCornerWidget(corner, Qt::TopRightCorner);
    outer->addWidget(m_tabs, 1);

    m_status = new QStatusBar(this);
    m_status->setObjectName(u"statusBar"_s);
    m_status->setSizeGripEnabled(false);
    m_rowCountLabel = new QLabel(m_status);
    m_rowCountLabel->setObjectName(u"rowCountLabel"_s);
    m_rowCountLabel->setMinimumWidth(100);
    m_status->addWidget(m_rowCountLabel);
    outer->addWidget(m_status);

    // The brand edit comes first even though the date edits come first on screen. Each widget in
    // the list hands focus to the next one.
    const QList<QWidget*> order { m_brandEdit, m_brandLookup, m_carNameEdit, m_carNameLookup, m_brokerEdit,
        m_brokerLookup, m_salespersonEdit, m_salespersonLookup, m_statusCombo, m_fromEdit, m_fromPicker, m_toEdit,
        m_toPicker, m_runButton, m_printButton, m_pdfButton, m_exportButton, m_closeButton, m_grid, m_landscapeBox };
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    m_brandEdit->setFocus();
}

QWidget* StatisticsWindow::buildFilterBand()
{
    auto* band = new QWidget(this);
    band->setObjectName(u"filterBand"_s);

    // Made in tab order: the brand edit is the first control of the window.
    m_brandEdit = makeEdit(u"brandEdit"_s, 200, band);
    m_carNameEdit = makeEdit(u"carNameEdit"_s, 150, band);
    m_brokerEdit = makeEdit(u"brokerEdit"_s, 120, band);
    m_salespersonEdit = makeEdit(u"salespersonEdit"_s, 120, band);
    m_statusCombo = new QComboBox(band);
    m_statusCombo->setObjectName(u"statusCombo"_s);
    // The status accepts free text as well as the two items. NoInsert keeps typed texts out of the
    // list, and the empty first item clears the filter text.
    m_statusCombo->setEditable(true);
    m_statusCombo->setInsertPolicy(QComboBox::NoInsert);
    m_statusCombo->addItems({ QString(), u"在售"_s, u"已卖出"_s });
    m_statusCombo->lineEdit()->setMaxLength(kTextLength);
    m_statusCombo->setFixedWidth(100);
    m_fromEdit = makeEdit(u"fromEdit"_s, 100, band);
    m_toEdit = makeEdit(u"toEdit"_s, 100, band);
    for (QLineEdit* e : { m_fromEdit, m_toEdit }) {
        // This allows a date with a time of day, which is shorter than the general text cap.
        e->setMaxLength(19); // yyyy-MM-dd HH:mm:ss
        e->setToolTip(kDateHint);
    }

    m_fromPicker = new DatePickButton(u"选择开始日期"_s, band);
    m_fromPicker->setObjectName(u"fromPicker"_s);
    m_toPicker = new DatePickButton(u"选择结束日期"_s, band);
    m_toPicker->setObjectName(u"toPicker"_s);
    // The picked date goes into the edit as text. That fires textChanged, so picking a date reruns
    // the report just as typing one does.
    connect(m_fromPicker, &DatePickButton::picked, this,
        [this](const QDate& d) { m_fromEdit->setText(data::shortDate(d)); });
    connect(
        m_toPicker, &DatePickButton::picked, this, [this](const QDate& d) { m_toEdit->setText(data::shortDate(d)); });
    // Each lookup button fills its own edit (see makeLookup), which again reruns the report.
    m_brandLookup = makeLookup(u"选择品牌"_s, Lookup::Brand, m_brandEdit);
    m_brandLookup->setObjectName(u"brandLookup"_s);
    m_carNameLookup = makeLookup(u"选择汽车名称"_s, Lookup::CarName, m_carNameEdit);
    m_carNameLookup->setObjectName(u"carNameLookup"_s);
    m_brokerLookup = makeLookup(u"选择中介人"_s, Lookup::Broker, m_brokerEdit);
    m_brokerLookup->setObjectName(u"brokerLookup"_s);
    m_salespersonLookup = makeLookup(u"选择业务员"_s, Lookup::Salesperson, m_salespersonEdit);
    m_salespersonLookup->setObjectName(u"salespersonLookup"_s);

    // The & marks give the Alt+T, Alt+P and Alt+X shortcuts.
    m_runButton = new QPushButton(u"确定 &T"_s, band);
    m_runButton->setObjectName(u"runButton"_s);
    m_printButton = new QPushButton(u"打印报表&P"_s, band);
    m_printButton->setObjectName(u"printButton"_s);
    m_exportButton = new QPushButton(u"导出Excel"_s, band);
    m_exportButton->setObjectName(u"exportButton"_s);
    m_pdfButton = new QPushButton(u"导出PDF"_s, band);
    m_pdfButton->setObjectName(u"pdfButton"_s);
    m_closeButton = new QPushButton(u"关闭 &X"_s, band);
    m_closeButton->setObjectName(u"closeButton"_s);

    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(buddyLabel(kFromLabel, m_fromEdit));
    first->addLayout(pair(m_fromEdit, m_fromPicker));
    first->addSpacing(8);
    first->addWidget(buddyLabel(kToLabel, m_toEdit));
    first->addLayout(pair(m_toEdit, m_toPicker));
    first->addSpacing(8);
    first->addWidget(buddyLabel(u"品牌："_s, m_brandEdit));
    first->addLayout(pair(m_brandEdit, m_brandLookup));
    first->addSpacing(8);
    first->addWidget(buddyLabel(u"汽车名称："_s, m_carNameEdit));
    first->addLayout(pair(m_carNameEdit, m_carNameLookup));
    first->addStretch(1);

    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(buddyLabel(u"中介人："_s, m_brokerEdit));
    second->addLayout(pair(m_brokerEdit, m_brokerLookup));
    second->addSpacing(8);
    second->addWidget(buddyLabel(u"业务员："_s, m_salespersonEdit));
    second->addLayout(pair(m_salespersonEdit, m_salespersonLookup));
    second->addSpacing(8);
    second->addWidget(buddyLabel(u"汽车状态："_s, m_statusCombo));
    second->addWidget(m_statusCombo);
    second->addSpacing(16);
    for (QPushButton* b : { m_runButton, m_printButton, m_pdfButton, m_exportButton, m_closeButton }) {
        b->setMinimumWidth(96);
        second->addWidget(b);
    }
    second->addStretch(1);

    auto* rows = new QVBoxLayout(band);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(6);
    rows->addLayout(first);
    rows->addLayout(second);

    // Every change of a filter, typed or picked, builds the report again.
    for (QLineEdit* e : { m_fromEdit, m_toEdit, m_brandEdit, m_carNameEdit, m_brokerEdit, m_salespersonEdit })
        connect(e, &QLineEdit::textChanged, this, [this] { runReport(); });
    // editTextChanged fires for typed text and for a picked item alike.
    connect(m_statusCombo, &QComboBox::editTextChanged, this, [this] { runReport(); });
    // The button goes through applyFilters, which also warns about a bad date and selects it;
    // typing only marks the edit.
    connect(m_runButton, &QPushButton::clicked, this, &StatisticsWindow::applyFilters);
    // reject() ends the modal exec() started by openReport.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_exportButton, &QPushButton::clicked, this, &StatisticsWindow::exportWorkbook);
    connect(m_printButton, &QPushButton::clicked, this, &StatisticsWindow::printReport);
    connect(m_pdfButton, &QPushButton::clicked, this, &StatisticsWindow::exportPdf);
    return band;
}

LookupButton* StatisticsWindow::makeLookup(const QString& name, Lookup lookup, QLineEdit* edit)
{
    // The values are fetched each time the button asks for them. On failure the error box is
    // shown, and the empty optional is passed on to the button.
    auto* b = new LookupButton(
        name,
        [this, lookup]() -> std::optional<QStringList> {
            auto values = m_lookups.values(lookup);
            if (!values)
                ui::showError(this, m_lookups.lastError());
            return values;
        },
        edit->parentWidget());
    // Reaches runReport through the edit's textChanged.
    connect(b, &LookupButton::picked, edit, &QLineEdit::setText);
    return b;
}

// --- operations -----------------------------------------------------------------------

void StatisticsWindow::setMode(ReportMode mode)
{
    // This does not rerun the report or change the columns: m_shownMode keeps the old layout until
    // runReport. Only the title label changes at once.
    m_mode = mode;
    m_modeLabel->setText(modeText(mode));
    m_modeLabel->setAccessibleName(modeText(mode));
}

ReportFilters StatisticsWindow::filters() const
{
    ReportFilters f;
    f.from = m_fromEdit->text();
    f.to = m_toEdit->text();
    f.brand = m_brandEdit->text();
    f.carName = m_carNameEdit->text();
    f.broker = m_brokerEdit->text();
    f.salesperson = m_salespersonEdit->text();
    // For an editable combo this is the text of its line edit, whether typed or picked.
    f.status = m_statusCombo->currentText();
    return f;
}

bool StatisticsWindow::runReport()
{
    // The steps come in a fixed order. The date mark and m_filterError are set first. Columns are
    // then hidden for the new mode, so fitColumns and fillFooter skip the right ones. showTotals
    // comes last, after the result is opened or closed.
    const ReportStatement statement = buildStatement(m_result.connection()->engine(), m_mode, filters());
    markDateError(statement);
    m_shownMode = m_mode;
    applyModeLayout();
    bool ran = false;
    if (statement.error.isEmpty()) {
        m_result.setSql(statement.lines);
        // Each run binds every parameter of its statement, by name, after setSql.
        for (const auto& [name, value] : statement.params)
            m_result.setParam(name, value);
        ran = m_result.open();
    } else {
        // A half-typed date: nothing runs, and no rows of other filters stand
        // under these ones.
        m_result.close();
    }
    // Runs in both branches: a closed result gives zero totals, an empty footer and the date error
    // in the status bar.
    showTotals();
    // Only an engine failure raises a box here. A date error is shown by the marked edit, and a
    // box for it comes only from applyFilters.
    if (!ran && statement.error.isEmpty())
        ui::showError(this, m_result.lastError());
    return ran;
}

void StatisticsWindow::applyFilters()
{
    // Returns when the report ran, or when the engine failed, because runReport has already shown
    // that box. Only a bad date gets past this line.
    if (runReport() || m_filterError.isEmpty())
        return;
    ui::warn(this, u"信息"_s, m_filterError);
    // If the from edit carries the dateError mark, focus goes there; otherwise the bad date is in
    // the to edit.
    QLineEdit* edit = m_fromEdit->property("dateError").toBool() ? m_fromEdit : m_toEdit;
    edit->setFocus();
    edit->selectAll();
}

void StatisticsWindow::openReport(ReportMode mode)
{
    // The mode is set before running, so the statement and the columns belong to it.
    setMode(mode);
    // A bad date still opens the window, with that edit marked; only an engine failure keeps it
    // shut.
    if (!runReport() && m_filterError.isEmpty())
        return; // the engine failed; the error box has said why
    // OR-ing keeps the other window-state flags while maximizing the window again for each
    // opening.
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

// Lays out m_shownMode, not m_mode, so the columns match the rows now in the grid.
void StatisticsWindow::applyModeLayout()
{
    // By field, not by place: a column the user moved keeps its own visibility.
    const QStringList shown = visibleFields(m_shownMode);
    const auto& cols = reportColumns();
    for (int c = 0; c < cols.size(); ++c)
        m_grid->setColumnHidden(c, !shown.contains(cols[c].field));
    // The landscape box sits inside this panel, so it can be changed only in the detail mode.
    m_printPanel->setEnabled(m_shownMode == ReportMode::SalesDetail);
}

void StatisticsWindow::markDateError(const ReportStatement& statement)
{
    m_filterError = statement.error;
    for (QLineEdit* e : { m_fromEdit, m_toEdit }) {
        // buildStatement names the bad date by its label, so the label picks which edit is meant.
        const QString label = e == m_fromEdit ? kFromLabel : kToLabel;
        const bool bad = !statement.error.isEmpty() && statement.errorField == label;
        // Skips restyling when nothing has changed: the mark is already right, and a marked edit
        // already shows this same error. A new error text on a marked edit still updates its
        // tooltip.
        if (e->property("dateError").toBool() == bad && (!bad || e->toolTip() == statement.error))
            continue;
        e->setProperty("dateError", bad);
        e->setStyleSheet(bad ? u"QLineEdit { border: 1px solid #d00000; background: #ffe4e4; }"_s : QString());
        e->setToolTip(bad ? statement.error : kDateHint);
        e->setAccessibleDescription(bad ? statement.error : QString());
    }
}

void StatisticsWindow::showTotals()
{
    // The totals run over the whole result, not only the rows that fitColumns measures.
    m_totals = m_result.isOpen() ? computeTotals(m_result, today()) : ReportTotals {};
    // After an engine failure the result is closed and m_filterError is empty, so the label is
    // cleared.
    m_rowCountLabel->setText(m_result.isOpen() ? u"共 %1 条记录"_s.arg(m_result.rowCount()) : m_filterError);
    // Columns are fitted to their cells first; fillFooter may then widen them further for their
    // totals.
    fitColumns();
    fillFooter();
}

void StatisticsWindow::fitColumns()
{
    if (!m_result.isOpen())
        return;
    const auto& cols = reportColumns();
    const QFontMetrics metrics(m_grid->font());
    // At most kRowsMeasured rows are measured; a longer value further down is elided in the grid.
    const int rows = qMin(m_model->rowCount(), kRowsMeasured);
    // Keeps sectionResized from counting these widths as the user's.
    m_fitting = true;
    for (int c = 0; c < cols.size(); ++c) {
        if (m_grid->isColumnHidden(c) || m_userSized.contains(c))
            continue;
        // Never below the column's own width; amounts are short and always fit whole.
        // A column only ever widens: one already at its limit is passed over, and
        // the measuring starts from its width and stops at the limit.
        const int widest = m_model->isAmount(c) ? std::numeric_limits<int>::max() : kWidestColumn;
        const int current = m_grid->columnWidth(c);
        if (current >= widest)
            continue;
        int needed = qMax(cols[c].width, current);
        // The 12 pixels leave room for cell padding. The loop stops once the limit is reached.
        // Example: a text column 80 wide whose longest cell measures 300 gets 312, which is then
        // capped at 260.
        for (int r = 0; r < rows && needed < widest; ++r)
            needed = qMax(needed, metrics.horizontalAdvance(m_model->index(r, c).data().toString()) + 12);
        needed = qMin(needed, widest);
        if (current < needed)
            m_grid->setColumnWidth(c, needed);
    }
    m_fitting = false;
}

void StatisticsWindow::fillFooter()
{
    // Cleared first, so totals and notes from the previous run or mode never stay behind.
    m_footer->clear();
    if (!m_result.isOpen())
        return;
    const auto& cols = reportColumns();
    const QFontMetrics metrics(m_footer->font());
    m_fitting = true;
    for (int c = 0; c < cols.size(); ++c) {
        if (m_grid->isColumnHidden(c))
            continue;
        const QString text = totalCellText(m_shownMode, cols[c], m_totals);
        if (text.isEmpty())
            continue;
        // Only a numbered total (1..8) is an amount. The days-in-stock average is centred and
        // carries no detail text.
        const bool amount = cols[c].total > 0;
        m_footer->setText(c, text, amount ? Qt::AlignRight : Qt::AlignHCenter,
            amount ? cols[c].title + u" 合计："_s + data::amountText(m_totals.sums[cols[c].total]) + u" 元"_s
                   : QString());
        // A total is read whole: its column grows when the sum outgrows it.
        const int needed = metrics.horizontalAdvance(text) + 12;
        // This also widens columns the user has sized, since m_userSized is not consulted here.
        if (m_grid->columnWidth(c) < needed)
            m_grid->setColumnWidth(c, needed);
    }
    m_fitting = false;
    if (showsStockFigures(m_shownMode)) {
        // The note is placed by the 利润 column's logical index, so it follows that column when it
        // is moved.
        m_footer->setNote(stockFiguresText(m_totals), m_model->columnOf(u"利润"_s),
            u"已售利润：已卖出汽车的利润合计（元）\n在库成本：未卖出汽车的购车价格与其它费用合计（元）"_s);
    }
    if (!showsTotalLabel(m_shownMode))
        return;
    // "合计" under the first shown column that carries no total of its own.
    const QHeaderView* header = m_grid->horizontalHeader();
    // Walks the visual order through logicalIndex, so the label follows the columns the user
    // moves. If a column with a total is moved to the front, the label lands on the next shown
    // column whose footer is empty.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c) && m_footer->text(c).isEmpty()) {
            m_footer->setText(c, u"合计"_s, Qt::AlignHCenter);
            break;
        }
    }
}

void StatisticsWindow::presetPickers()
{
    // Where the calendars open; the date edits are left as they are.
    m_fromPicker->setDate(today().addDays(-30));
    m_toPicker->setDate(today());
}

bool StatisticsWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        presetPickers();
    return QDialog::event(e);
}

// --- what the export and the printed report read ------------------------------------------

QVector<ReportColumn> StatisticsWindow::shownColumns() const
{
    QVector<ReportColumn> out;
    const QHeaderView* header = m_grid->horizontalHeader();
    const auto& cols = reportColumns();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (c < 0 || c >= cols.size() || header->isSectionHidden(c))
            continue;
        ReportColumn col = cols[c];
        col.width = header->sectionSize(c);
        out << col;
    }
    return out;
}

QString StatisticsWindow::cellText(int row, const QString& field) const
{
    // The lookup is by field, because the user may have moved the column. An unknown field or a
    // row out of range gives an empty text.
    const int c = m_model->columnOf(field);
    if (c < 0 || row < 0 || row >= m_model->rowCount())
        return {};
    // Reads the model's display text, so the days in stock and the formatted values match the
    // grid.
    return m_model->data(m_model->index(row, c)).toString();
}

bool StatisticsWindow::landscape() const
{
    return m_landscapeBox->isChecked();
}

ReportContent StatisticsWindow::content() const
{
    ReportContent c = contentOf(m_mode, m_result, shownColumns(), today(), landscape());
    c.filters = filtersText(m_mode, filters());
    // The header names the shop when it has a name; a failed read prints none.
    data::SettingsStore settings(*m_result.connection());
    if (const auto shop = settings.shopDetails())
        c.shopName = shop->name.trimmed();
    return c;
}

void StatisticsWindow::exportWorkbook()
{
    // The workbook holds the report as the filters now ask for it.
    runReport();
    if (!filterError().isEmpty()) {
        applyFilters(); // says which date is wrong
        return;
    }
    // Without an opener set by a test, the desktop's spreadsheet program is used.
    const auto open = m_openSpreadsheet ? m_openSpreadsheet : &openInSpreadsheetProgram;
    QString message;
    // A result that did not fail but has a message (for example, the file was written but not
    // opened) is shown as information, under its own caption or 信息.
    const ExportResult r = exportReport(content(), m_programFolder, QDateTime::currentDateTime(), open, &message);
    if (r.outcome == ExportResult::Failed)
        ui::showError(this, message);
    else if (!message.isEmpty())
        ui::dialogs().message(this, r.caption.isEmpty() ? u"信息"_s : r.caption, message, ui::Icon::Information);
}

void StatisticsWindow::printReport()
{
    // Unlike the workbook, the preview does not rerun; it reads the result of the last run.
    if (!filterError().isEmpty()) {
        applyFilters();
        return;
    }
    previewReport(content(), this);
}

void StatisticsWindow::exportPdf()
{
    if (!filterError().isEmpty()) {
        applyFilters();
        return;
    }
    // The suggested file name is the report title plus a -yyyyMMdd-HHmmss stamp, so exports do not
    // overwrite one another. An empty path means the user cancelled.
    const QString path = ui::askPdfPath(this, m_programFolder,
        modeText(m_mode) + QDateTime::currentDateTime().toString(u"-yyyyMMdd-HHmmss"_s) + u".pdf"_s);
    if (path.isEmpty())
        return;
    QString error;
    // On failure the error box shows writePdf's message, and the success note is not shown.
    if (!writePdf(content(), path, &error)) {
        ui::showError(this, error);
        return;
    }
    ui::dialogs().message(
        this, u"信息"_s, u"报表已导出为 PDF：\n%1"_s.arg(QDir::toNativeSeparators(path)), ui::Icon::Information);
}

} // namespace stats
