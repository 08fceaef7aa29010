#include "carlistpage.h"

#include "carlistfilter.h"
#include "carstatements.h"
#include "seatrefresh.h"

#include "data/photostore.h"
#include "data/query.h"
#include "data/settingsstore.h"
#include "ui/dialogs.h"
#include "ui/gridsync.h"
#include "ui/querymodel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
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

void OnSaleBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

CarGrid::CarGrid(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(u"grid"_s);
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

CarListPage::CarListPage(CarListFilter& filter, data::SettingsStore& settings, QWidget* parent)
    : QWidget(parent)
    , m_filter(filter)
    , m_settings(settings)
{
    setObjectName(u"carList"_s);
    data::Query& cars = m_filter.cars();

    m_addButton = new QPushButton(u"增加&A"_s, this);
    m_addButton->setObjectName(u"addButton"_s);
    m_editButton = new QPushButton(u"修改&E"_s, this);
    m_editButton->setObjectName(u"editButton"_s);
    m_deleteButton = new QPushButton(u"删除&D"_s, this);
    m_deleteButton->setObjectName(u"deleteButton"_s);
    for (auto* b : { m_addButton, m_editButton, m_deleteButton })
        b->setCursor(Qt::PointingHandCursor);

    m_searchLabel = new QLabel(u"智能查找"_s, this);
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setMaxLength(kSearchLength); // far below what the engine's LIKE accepts
    m_searchEdit->setObjectName(u"searchEdit"_s);
    m_searchEdit->setMinimumWidth(200);
    m_searchLabel->setBuddy(m_searchEdit);
    m_searchEdit->setAccessibleName(u"智能查找"_s);

    m_onSaleOnlyBox = new OnSaleBox(u"只显示在售汽车"_s, this);
    m_onSaleOnlyBox->setObjectName(u"onSaleOnlyBox"_s);
    m_onSaleOnlyBox->setTristate(true);
    m_onSaleOnlyBox->setCheckState(Qt::PartiallyChecked); // until the stored setting is read
    m_shownState = m_onSaleOnlyBox->checkState();

    m_grid = new CarGrid(this);
    m_model = new ui::QueryModel(&cars,
        {
            { kStatus, u"汽车状态"_s, 70, data::TextFormat::Plain },
            { u"卖出日期"_s, u"卖出日期"_s, 100, data::TextFormat::Date },
            { u"购车日期"_s, u"购车日期"_s, 100, data::TextFormat::Date },
            { u"车主名称"_s, u"旧车主"_s, 80, data::TextFormat::Plain },
            { u"名称"_s, u"汽车名称"_s, 150, data::TextFormat::Plain },
            { u"汽车备注"_s, u"汽车备注"_s, 150, data::TextFormat::Plain },
            { u"客户名称1"_s, u"新车主"_s, 80, data::TextFormat::Plain },
            { u"客户备注"_s, u"新车主备注"_s, 150, data::TextFormat::Plain },
        },
        this);
    m_model->setRowBackground([this](int row) {
        if (m_statusColumn < 0 || m_filter.cars().value(row, m_statusColumn).toString() != kSold)
            return QColor();
        return CarGrid::soldColour();
    });
    m_grid->setModel(m_model);
    const auto& cols = m_model->gridColumns();
    for (int i = 0; i < cols.size(); ++i)
        m_grid->setColumnWidth(i, cols[i].width);
    // The grid and the dataset stand on the same row, whoever moves it.
    new ui::GridSync(m_grid, &cars, this);

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(u"contextMenu"_s);
    QAction* addItem = m_contextMenu->addAction(u"增加& A"_s);
    m_contextMenu->addAction(u"----------------"_s); // a row of dashes that does nothing
    QAction* deleteItem = m_contextMenu->addAction(u"删除 &D"_s);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    bar->addWidget(m_addButton);
    bar->addWidget(m_editButton);
    bar->addWidget(m_deleteButton);
    bar->addSpacing(16);
    bar->addWidget(m_searchLabel);
    bar->addWidget(m_searchEdit);
    bar->addSpacing(16);
    bar->addWidget(m_onSaleOnlyBox);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);

    connect(m_addButton, &QPushButton::clicked, this, &CarListPage::addCar);
    connect(m_editButton, &QPushButton::clicked, this, &CarListPage::editCar);
    connect(m_deleteButton, &QPushButton::clicked, this, &CarListPage::deleteCar);
    connect(addItem, &QAction::triggered, this, &CarListPage::addCar);
    connect(deleteItem, &QAction::triggered, this, &CarListPage::deleteCar);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &CarListPage::search);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &CarListPage::editCar);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_contextMenu->popup(m_grid->viewport()->mapToGlobal(pos)); });
    connect(&cars, &data::Query::reset, this, [this] { m_statusColumn = m_filter.cars().columnIndex(kStatus); });
    m_statusColumn = cars.columnIndex(kStatus);
    connect(&m_filter, &CarListFilter::failed, this, [this](const QString& text) { ui::showError(this, text); });
    // However the box changes (a click, a key, assistive technology's toggle), the
    // list and the stored setting follow it.
    connect(m_onSaleOnlyBox, &QCheckBox::stateChanged, this, &CarListPage::onSaleOnlyChanged);

    m_seats = new SeatRefresh(
        *cars.connection(), { u"cust_sp"_s }, [this] { return isBusy(); }, [this] { refreshFromOtherSeats(); }, this);
}

CarListPage::~CarListPage() = default;

bool CarListPage::isRefreshWaiting() const
{
    return m_seats->isWaiting();
}

// Typed values of the current car are the user's until they store or drop them: a
// refresh would store them (as any change of the list does) before they are done.
bool CarListPage::isBusy() const
{
    const data::Query& q = m_filter.cars();
    return q.isEditing() || q.isChangingRows();
}

// The list made again with what other seats stored, where the user left it: the
// same current car, the same rows in view.
void CarListPage::refreshFromOtherSeats()
{
    if (!m_filter.cars().isOpen() && m_filter.kind() == CarListFilter::Kind::None)
        return; // nothing shown yet
    const int top = m_grid->verticalScrollBar()->value();
    const int left = m_grid->horizontalScrollBar()->value();
    if (!report(m_filter.refresh()))
        return;
    m_grid->verticalScrollBar()->setValue(top);
    m_grid->horizontalScrollBar()->setValue(left);
}

bool CarListPage::report(bool ok)
{
    if (!ok)
        ui::showError(this, m_filter.lastError());
    return ok;
}

void CarListPage::setBoxQuietly(Qt::CheckState state)
{
    const QScopedValueRollback<bool> quiet(m_settingBox, true);
    m_onSaleOnlyBox->setCheckState(state);
    m_shownState = state;
}

bool CarListPage::showInitialList()
{
    const auto stored = m_settings.onSaleOnly();
    if (!stored && !m_settings.lastError().isEmpty())
        ui::showError(this, m_settings.lastError());
    setBoxQuietly(!stored ? Qt::PartiallyChecked : (*stored ? Qt::Checked : Qt::Unchecked));
    m_seats->follow(); // the engine the program chose, now that it is open
    return report(m_filter.showOnSaleOnly(m_shownState == Qt::Checked));
}

// Typing never waits for the list: the search runs beside the window and the
// next key abandons it.
void CarListPage::search(const QString& text)
{
    m_filter.startSearch(text);
}

void CarListPage::onSaleOnlyChanged()
{
    const Qt::CheckState now = m_onSaleOnlyBox->checkState();
    if (m_settingBox || now == m_shownState)
        return;
    // The list changes first; when it cannot (the current car's changes cannot be
    // stored) the box goes back, so that box and list always agree.
    if (!report(m_filter.showOnSaleOnly(now == Qt::Checked))) {
        setBoxQuietly(m_shownState);
        return;
    }
    m_shownState = now;
    if (now != Qt::PartiallyChecked && !m_settings.setOnSaleOnly(now == Qt::Checked))
        ui::showError(this, m_settings.lastError());
}

void CarListPage::chooseBrand(qint64 key, const QString& name)
{
    report(m_filter.setCurrentBrand(key, name));
}

void CarListPage::listBrand(qint64 key, const QString& name)
{
    report(m_filter.showBrand(key, name));
}

void CarListPage::searchBrand(const QString& name)
{
    report(m_filter.searchBrand(name));
}

void CarListPage::brandRenamed(qint64 key, const QString& newName)
{
    // While a car is being edited the list waits for it, as for other seats' cars;
    // new cars get the new name at once.
    if (isBusy()) {
        m_filter.takeBrandName(key, newName);
        m_seats->schedule();
        return;
    }
    report(m_filter.brandRenamed(key, newName));
}

void CarListPage::addCar()
{
    auto& q = m_filter.cars();
    const QString brand = m_filter.currentBrandName();
    if (!q.append() || !q.setOwnValue(u"客户名称"_s, brand) || !q.setOwnValue(kStatus, u"在售"_s)) {
        ui::showError(this, q.lastError());
        return;
    }
    emit detailRequested();
}

void CarListPage::editCar()
{
    auto& q = m_filter.cars();
    if (!q.edit()) {
        ui::showError(this, q.lastError());
        return;
    }
    emit detailRequested();
}

void CarListPage::deleteCar()
{
    auto& q = m_filter.cars();
    const bool stored = q.isOpen() && !q.isEmpty() && q.currentRow() >= 0 && q.state() != data::Query::Insert;
    // The car's photos go with it, and the question says how many.
    data::PhotoStore photos(*q.connection());
    QString question = u"您是确定要删除这笔记录吗?"_s;
    if (stored) {
        const std::optional<int> n = photos.countOfCar(q.value(u"id"_s));
        if (!n) {
            ui::showError(this, photos.lastError());
            return;
        }
        if (*n > 0)
            question += u"\n该车的 %1 张照片也会一起删除。"_s.arg(*n);
    }
    if (!ui::dialogs().ask(this, u"信息"_s, question, ui::Icon::Question))
        return;
    if (!q.isOpen() || q.isEmpty() || q.currentRow() < 0) {
        ui::warn(this, u"提示信息"_s, u"列表中没有汽车记录，没有可删除的记录。"_s);
        return;
    }
    const int rowsBefore = q.rowCount();
    if (!photos.removeCarWithPhotos(q)) {
        ui::showError(this, photos.lastError());
        // The row left the list but the deletion was undone: show the car again.
        if (q.rowCount() < rowsBefore)
            report(m_filter.reload());
    }
}

} // namespace cars
