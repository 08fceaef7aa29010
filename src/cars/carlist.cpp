#include "carlist.h"

#include "carstatements.h"
#include "data/appdata.h"
#include "data/binder.h"
#include "data/querymodel.h"
#include "ui/dialogs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kStatus = u"汽车状态"_s;
const QString kSold = u"已卖出"_s;

// Rows with a background of their own (sold cars) keep it when they are the
// current row; the current row is then marked by a frame in the highlight colour.
class RowColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant bg = index.data(Qt::BackgroundRole);
        if (!bg.isValid() || !(option.state & QStyle::State_Selected)) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o(option);
        o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(p, o, index);
        p->save();
        QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight));
        pen.setWidth(2);
        p->setPen(pen);
        const QRect r = option.rect;
        p->drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }
};

} // namespace

void SettingBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

CarGrid::CarGrid(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(u"hgrid"_s);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(true);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new RowColourDelegate(this));
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Every row has the same fixed height: scrolling and painting cost the same
    // whatever the number of cars, and no row is ever measured.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    fitTwoLines();
}

// Rows and titles two text lines high, for the grid's font of the moment.
void CarGrid::fitTwoLines()
{
    const int twoLines = 2 * fontMetrics().lineSpacing() + 6;
    verticalHeader()->setMinimumSectionSize(twoLines);
    verticalHeader()->setDefaultSectionSize(twoLines);
    horizontalHeader()->setFixedHeight(twoLines + 2);
}

void CarGrid::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitTwoLines();
}

CarListPage::CarListPage(data::AppData& app, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
{
    setObjectName(u"TabSheet1"_s);

    SpeedButton14 = new QPushButton(u"增加&A"_s, this);
    SpeedButton14->setObjectName(u"SpeedButton14"_s);
    SpeedButton15 = new QPushButton(u"修改&E"_s, this);
    SpeedButton15->setObjectName(u"SpeedButton15"_s);
    SpeedButton16 = new QPushButton(u"删除&D"_s, this);
    SpeedButton16->setObjectName(u"SpeedButton16"_s);
    for (auto* b : { SpeedButton14, SpeedButton15, SpeedButton16 })
        b->setCursor(Qt::PointingHandCursor);

    m_searchLabel = new QLabel(u"智能查找"_s, this);
    Lnode = new QLineEdit(this);
    Lnode->setObjectName(u"Lnode"_s);
    Lnode->setMinimumWidth(200);
    m_searchLabel->setBuddy(Lnode);
    Lnode->setAccessibleName(u"智能查找"_s);

    xszs = new SettingBox(u"只显示在售汽车"_s, this);
    xszs->setObjectName(u"xszs"_s);
    xszs->setTristate(true);
    xszs->installEventFilter(this);

    // While the query replaces, inserts or removes rows, the grid's selection
    // model moves its current index by itself; those moves are not the user's and
    // must not move (and store) the current car. Connected before the model, so
    // that the guard is up before the model announces the change.
    auto& q = m_app.seledt_qry;
    const auto hold = [this] { m_modelChanging = true; };
    connect(&q, &data::Query::aboutToReset, this, hold);
    connect(&q, &data::Query::aboutToInsertRow, this, hold);
    connect(&q, &data::Query::aboutToRemoveRow, this, hold);

    hgrid = new CarGrid(this);
    m_model = new data::QueryModel(&app.seledt_qry,
        {
            { kStatus, u"汽车状态"_s, 70, data::GridColumn::Plain },
            { u"卖出日期"_s, u"卖出日期"_s, 100, data::GridColumn::Date },
            { u"购车日期"_s, u"购车日期"_s, 100, data::GridColumn::Date },
            { u"车主名称"_s, u"旧车主"_s, 80, data::GridColumn::Plain },
            { u"名称"_s, u"汽车名称"_s, 150, data::GridColumn::Plain },
            { u"汽车备注"_s, u"汽车备注"_s, 150, data::GridColumn::Plain },
            { u"客户名称1"_s, u"新车主"_s, 80, data::GridColumn::Plain },
            { u"客户备注"_s, u"新车主备注"_s, 150, data::GridColumn::Plain },
        },
        this);
    m_model->setRowBackground([this](int row) {
        if (m_statusColumn < 0 || m_app.seledt_qry.value(row, m_statusColumn).toString() != kSold)
            return QColor();
        return CarGrid::soldColour();
    });
    hgrid->setModel(m_model);
    const auto& cols = m_model->gridColumns();
    for (int i = 0; i < cols.size(); ++i)
        hgrid->setColumnWidth(i, cols[i].width);

    mxxgpop = new QMenu(this);
    mxxgpop->setObjectName(u"mxxgpop"_s);
    QAction* addItem = mxxgpop->addAction(u"增加& A"_s);
    mxxgpop->addAction(u"----------------"_s); // a row of dashes that does nothing
    QAction* deleteItem = mxxgpop->addAction(u"删除 &D"_s);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    bar->addWidget(SpeedButton14);
    bar->addWidget(SpeedButton15);
    bar->addWidget(SpeedButton16);
    bar->addSpacing(16);
    bar->addWidget(m_searchLabel);
    bar->addWidget(Lnode);
    bar->addSpacing(16);
    bar->addWidget(xszs);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(hgrid, 1);

    connect(SpeedButton14, &QPushButton::clicked, this, &CarListPage::SpeedButton14Click);
    connect(SpeedButton15, &QPushButton::clicked, this, &CarListPage::SpeedButton15Click);
    connect(SpeedButton16, &QPushButton::clicked, this, &CarListPage::SpeedButton16Click);
    connect(addItem, &QAction::triggered, this, &CarListPage::SpeedButton14Click);
    connect(deleteItem, &QAction::triggered, this, &CarListPage::SpeedButton16Click);
    connect(Lnode, &QLineEdit::textChanged, this, &CarListPage::LnodeChange);
    connect(hgrid, &QAbstractItemView::doubleClicked, this, &CarListPage::SpeedButton15Click);
    connect(hgrid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { mxxgpop->popup(hgrid->viewport()->mapToGlobal(pos)); });

    // The grid and the query stand on the same row, whoever moves it.
    const auto release = [this] { m_modelChanging = false; };
    connect(&q, &data::Query::reset, this, [this] {
        m_modelChanging = false;
        m_statusColumn = m_app.seledt_qry.columnIndex(kStatus);
    });
    connect(&q, &data::Query::rowInserted, this, release);
    connect(&q, &data::Query::rowRemoved, this, release);
    connect(&q, &data::Query::currentChanged, this, &CarListPage::queryMoved);
    connect(hgrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { gridRowChanged(current.isValid() ? current.row() : -1); });
    m_statusColumn = q.columnIndex(kStatus);

    // The on-sale setting lives in the settings record; the binder stores a click
    // there and refills the box whenever the record is (re)read.
    m_settingBinder = new data::Binder(&m_app.xhqry, this);
    m_settingBinder->bind(xszs, u"是否按客户"_s);
    m_shownState = xszs->checkState();
    connect(m_settingBinder, &data::Binder::loaded, this, &CarListPage::settingLoaded);
    connect(xszs, &QCheckBox::clicked, this, &CarListPage::xszsClick);

    if (q.isOpen())
        queryMoved(q.currentRow());
}

CarListPage::~CarListPage() = default;

bool CarListPage::showInitialList()
{
    auto& q = m_app.seledt_qry;
    const bool ok = xszs->checkState() == Qt::Checked ? installCarsOnSale(q) : installAllCars(q);
    if (!ok)
        ui::showError(this, q.lastError());
    return ok;
}

void CarListPage::applyStoredSetting()
{
    auto& s = m_app.xhqry;
    if (!s.isOpen() && !s.open())
        ui::showError(this, s.lastError());
}

void CarListPage::LnodeChange(const QString& text)
{
    auto& q = m_app.seledt_qry;
    if (!installSmartSearch(q, text))
        ui::showError(this, q.lastError());
}

void CarListPage::xszsClick()
{
    auto& s = m_app.xhqry;
    if (s.isOpen() && !s.isEditing() && !s.edit()) {
        ui::showError(this, s.lastError());
        return;
    }
    // Storing into an empty settings table adds its row, and that reload of the
    // record may already have applied the new state.
    if (xszs->checkState() == m_shownState)
        return;
    m_shownState = xszs->checkState();
    applyFilter(m_shownState);
}

// The stored setting was loaded into the box: a change of its state is handled as
// a click would be.
void CarListPage::settingLoaded()
{
    const Qt::CheckState now = xszs->checkState();
    if (now == m_shownState)
        return;
    m_shownState = now;
    applyFilter(now);
}

void CarListPage::applyFilter(Qt::CheckState state)
{
    auto& q = m_app.seledt_qry;
    const bool ok = state == Qt::Checked ? installCarsOnSale(q) : installAllCars(q);
    if (!ok)
        ui::showError(this, q.lastError());
}

bool CarListPage::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the box stores the setting, so that it holds at the next start.
    if (watched == xszs && event->type() == QEvent::FocusOut) {
        auto& s = m_app.xhqry;
        if (s.isEditing() && !s.save())
            ui::showError(this, s.lastError());
    }
    return QWidget::eventFilter(watched, event);
}

void CarListPage::gridRowChanged(int row)
{
    auto& q = m_app.seledt_qry;
    if (m_syncing || m_modelChanging || row < 0 || row == q.currentRow())
        return;
    // Moving stores the pending changes of the current car; when that fails the
    // car stays current and the grid goes back to it.
    if (!q.moveTo(row)) {
        ui::showError(this, q.lastError());
        queryMoved(q.currentRow());
    }
}

void CarListPage::queryMoved(int row)
{
    auto* sel = hgrid->selectionModel();
    const QModelIndex now = sel->currentIndex();
    if (row < 0 || row >= m_model->rowCount()) {
        if (now.isValid()) {
            m_syncing = true;
            sel->clear();
            m_syncing = false;
        }
        return;
    }
    if (now.isValid() && now.row() == row && sel->isRowSelected(row, {}))
        return;
    m_syncing = true;
    const QModelIndex target = m_model->index(row, now.isValid() ? now.column() : 0);
    sel->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    hgrid->scrollTo(target);
    m_syncing = false;
}

QString CarListPage::currentBrandName() const
{
    // The brand tree keeps the selected brand's row in `sele_qry`.
    const auto& b = m_app.sele_qry;
    if (!b.isOpen() || b.isEmpty() || b.currentRow() < 0)
        return {};
    return b.value(u"客户名称"_s).toString();
}

void CarListPage::SpeedButton14Click()
{
    auto& q = m_app.seledt_qry;
    const QString brand = currentBrandName();
    if (!q.append() || !q.setValue(u"客户名称"_s, brand) || !q.setValue(kStatus, u"在售"_s)) {
        ui::showError(this, q.lastError());
        return;
    }
    emit detailRequested();
}

void CarListPage::SpeedButton15Click()
{
    auto& q = m_app.seledt_qry;
    if (!q.edit()) {
        ui::showError(this, q.lastError());
        return;
    }
    emit detailRequested();
}

void CarListPage::SpeedButton16Click()
{
    if (!ui::dialogs().ask(this, u"信息"_s, u"您是确定要删除这笔记录吗?"_s, ui::Icon::Question))
        return;
    auto& q = m_app.seledt_qry;
    if (!q.isOpen() || q.isEmpty() || q.currentRow() < 0) {
        ui::warn(this, u"提示信息"_s, u"列表中没有汽车记录，没有可删除的记录。"_s);
        return;
    }
    if (!q.remove())
        ui::showError(this, q.lastError());
}

} // namespace cars
