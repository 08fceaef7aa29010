/*
 * Runs the 基础资料 dialog, where option-list categories sit on the left and the entries of the
 * current category are edited in place on the right. Two queries back the grids: m_zlmc reads the
 * entries of one zid and has m_zllb as its master. Grid clicks move the queries through
 * categoryRowChanged and entryRowChanged, and query moves move the grids through syncGrid.
 * m_syncing and m_changingRows keep those two directions from feeding each other. A pending entry
 * is committed from the editor and stored, or dropped when new and empty, before the category
 * changes or a new entry is added.
 */
#include "jczl.h"

#include "data/appdata.h"
#include "data/querymodel.h"
#include "ui/dialogs.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kName = u"名称"_s;

// Row height is the font height plus 10, so a 16-pixel font gives 26-pixel rows.
QTableView* makeGrid(QWidget* parent, const QString& name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 10);
    g->verticalHeader()->setMinimumWidth(32);
    return g;
}

} // namespace

TjczlForm::TjczlForm(data::AppData& app, QWidget* parent)
    : QDialog(parent)
    , m_zllb(new data::Query(&app.cnn, this))
    , m_zlmc(new data::Query(&app.cnn, this))
{
    setObjectName(u"jczlForm"_s);
    setWindowTitle(u"基础资料"_s);
    setModal(true);

    // The entry statement takes :zid, the key of one category, and m_zllb is made its master so
    // the entry rows belong to the current category.
    m_zllb->setSql({ u"select * from zllb"_s });
    m_zlmc->setSql({ u"select * from zlmc where zid=:zid"_s });
    m_zlmc->setMaster(m_zllb);
    // While a query adds, drops or replaces rows, the grids move their current row
    // by themselves; those moves are not the user's and must not act on the query.
    // Connected before the grid models, so the flag is up when the grids react.
    for (data::Query* q : { m_zllb, m_zlmc }) {
        connect(q, &data::Query::aboutToInsertRow, this, [this] { ++m_changingRows; });
        connect(q, &data::Query::aboutToRemoveRow, this, [this] { ++m_changingRows; });
        connect(q, &data::Query::aboutToReset, this, [this] { ++m_changingRows; });
    }

    m_catModel = new data::QueryModel(m_zllb, { { u"资料类别"_s, u"类别"_s, 120 } }, this);
    // Only the entry model is editable; the category grid also gets NoEditTriggers below.
    m_entryModel = new data::QueryModel(m_zlmc, { { kName, u"名称"_s, 240 } }, this);
    m_entryModel->setEditable(true);

    DBGridEh1 = makeGrid(this, u"DBGridEh1"_s);
    DBGridEh1->setModel(m_catModel);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setAccessibleName(u"类别"_s);
    DBGridEh1->setFixedWidth(190);

    DBGridEh2 = makeGrid(this, u"DBGridEh2"_s);
    DBGridEh2->setModel(m_entryModel);
    DBGridEh2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    DBGridEh2->setAccessibleName(u"名称"_s);
    DBGridEh2->setContextMenuPolicy(Qt::CustomContextMenu);

    BitBtn1 = new QPushButton(u"增加&A"_s, this);
    BitBtn2 = new QPushButton(u"修改&E"_s, this);
    BitBtn3 = new QPushButton(u"删除&D"_s, this);
    BitBtn4 = new QPushButton(u"保存&S"_s, this);
    BitBtn5 = new QPushButton(u"关闭&X"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto* b : { BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5 }) {
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
        buttons->addWidget(b);
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    PopupMenu1->addAction(u"增加"_s, this, &TjczlForm::BitBtn1Click);
    PopupMenu1->addAction(u"修改"_s, this, &TjczlForm::BitBtn2Click);
    PopupMenu1->addAction(u"删除"_s, this, &TjczlForm::BitBtn3Click);

    auto* grids = new QHBoxLayout;
    grids->addWidget(DBGridEh1);
    grids->addWidget(DBGridEh2, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grids, 1);
    lay->addLayout(buttons);
    resize(560, 420);

    connect(BitBtn1, &QPushButton::clicked, this, &TjczlForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TjczlForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TjczlForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TjczlForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &QDialog::accept);
    connect(DBGridEh2, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { PopupMenu1->popup(DBGridEh2->viewport()->mapToGlobal(p)); });

    // A click on a grid reaches the query only through these handlers, which filter out the moves
    // the form causes itself.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& now) { categoryRowChanged(now.row()); });
    connect(DBGridEh2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& now) { entryRowChanged(now.row()); });
    for (data::Query* q : { m_zllb, m_zlmc }) {
        // Clamped at zero, so a finished signal without a matching about-to signal cannot leave
        // the counter negative and block later clicks.
        const auto done = [this] { m_changingRows = std::max(0, m_changingRows - 1); };
        connect(q, &data::Query::rowInserted, this, done);
        connect(q, &data::Query::rowRemoved, this, done);
        connect(q, &data::Query::reset, this, done);
    }
    // When a query moves by itself, for example after an append or a master change, its grid
    // follows.
    connect(m_zllb, &data::Query::currentChanged, this, [this](int row) { syncGrid(DBGridEh1, row); });
    connect(m_zlmc, &data::Query::currentChanged, this, [this](int row) { syncGrid(DBGridEh2, row); });
}

TjczlForm::~TjczlForm() = default;

void TjczlForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only a show made by the program centres the window and opens the queries; a show sent by the
    // window system does neither.
    if (e->spontaneous())
        return;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormActivate();
}

void TjczlForm::FormActivate()
{
    // When the categories cannot be opened, the entries are left alone, because they depend on the
    // current category.
    if (!m_zllb->isOpen() && !m_zllb->open()) {
        ui::showError(this, m_zllb->lastError());
        return;
    }
    if (!m_zlmc->isOpen() && !m_zlmc->open())
        ui::showError(this, m_zlmc->lastError());
    syncGrid(DBGridEh1, m_zllb->currentRow());
    syncGrid(DBGridEh2, m_zlmc->currentRow());
}

void TjczlForm::syncGrid(QTableView* grid, int row)
{
    // Selecting a row fires currentRowChanged, which would call the row handlers; the flag makes
    // them return at once.
    if (m_syncing)
        return;
    m_syncing = true;
    const QModelIndex idx = grid->model()->index(row, 0);
    if (idx.isValid())
        grid->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        grid->selectionModel()->clear();
    m_syncing = false;
}

void TjczlForm::commitEditor()
{
    // A name still in the grid's editor counts as typed: the editors of a view are
    // the direct children of its viewport.
    const auto children = DBGridEh2->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* ed : children) {
        if (!ed->isVisible())
            continue;
        auto* d = DBGridEh2->itemDelegateForIndex(DBGridEh2->currentIndex());
        if (!d)
            continue;
        // commitData writes the editor's text into the model row before closeEditor removes the
        // editor.
        emit d->commitData(ed);
        emit d->closeEditor(ed, QAbstractItemDelegate::NoHint);
    }
}

bool TjczlForm::storeEntry()
{
    commitEditor();
    // Returns true when there is nothing to store, so callers go on; false only when saving fails,
    // after the error is shown.
    if (!m_zlmc->isOpen() || !m_zlmc->isEditing())
        return true;
    // A new entry whose name was never typed is not stored.
    if (m_zlmc->state() == data::Query::Insert && m_zlmc->value(kName).toString().trimmed().isEmpty()) {
        m_zlmc->cancel();
        return true;
    }
    if (!m_zlmc->save()) {
        ui::showError(this, m_zlmc->lastError());
        return false;
    }
    return true;
}

void TjczlForm::categoryRowChanged(int row)
{
    // Returns early on the echo of syncGrid, during row changes, and for the row the query already
    // stands on.
    if (m_syncing || m_changingRows > 0 || row < 0 || row == m_zllb->currentRow())
        return;
    // The entry being typed is stored before another category's entries show.
    if (!storeEntry()) {
        // When storing fails, the grid snaps back to the category the query still stands on.
        syncGrid(DBGridEh1, m_zllb->currentRow());
        return;
    }
    if (!m_zllb->moveTo(row)) {
        ui::showError(this, m_zllb->lastError());
        syncGrid(DBGridEh1, m_zllb->currentRow());
    }
}

void TjczlForm::entryRowChanged(int row)
{
    if (m_syncing || m_changingRows > 0 || row < 0 || row == m_zlmc->currentRow())
        return;
    const int before = m_zlmc->currentRow();
    if (m_zlmc->state() == data::Query::Insert && m_zlmc->value(kName).toString().trimmed().isEmpty()) {
        m_zlmc->cancel(); // an empty new entry is dropped, not stored
        // Cancelling removes the unsaved row, so later rows shift up by one. For example, with the
        // new entry at row 1 and a click on row 3, the target becomes row 2.
        if (before < row)
            --row;
    }
    if (!m_zlmc->moveTo(row)) {
        ui::showError(this, m_zlmc->lastError());
        // The grid is put back on the query's real row when the move fails.
        syncGrid(DBGridEh2, m_zlmc->currentRow());
    }
}

void TjczlForm::editName()
{
    // The grid cell for the query's current row; nothing happens when there is no current row.
    const QModelIndex idx = m_entryModel->index(m_zlmc->currentRow(), 0);
    if (!idx.isValid())
        return;
    DBGridEh2->setFocus();
    DBGridEh2->setCurrentIndex(idx);
    DBGridEh2->edit(idx);
}

void TjczlForm::BitBtn1Click()
{
    // Opening first means the buttons work even before the window has been shown.
    FormActivate();
    // The entry being typed is stored first, and no new row is appended when that fails.
    if (!storeEntry())
        return;
    if (!m_zlmc->append()) {
        ui::showError(this, m_zlmc->lastError());
        return;
    }
    editName();
}

void TjczlForm::BitBtn2Click()
{
    FormActivate();
    if (!m_zlmc->edit()) {
        ui::showError(this, m_zlmc->lastError());
        return;
    }
    editName();
}

void TjczlForm::BitBtn3Click()
{
    FormActivate();
    // The editor is committed before removing, so the row removed is the one that shows the typed
    // name.
    commitEditor();
    if (m_zlmc->rowCount() == 0 || m_zlmc->currentRow() < 0) {
        ui::warn(this, u"提示信息"_s, u"当前类别下没有资料，没有可删除的内容。"_s);
        return;
    }
    if (!m_zlmc->remove())
        ui::showError(this, m_zlmc->lastError());
}

void TjczlForm::BitBtn4Click()
{
    // The result is not needed here; storeEntry shows any error itself.
    storeEntry();
}

} // namespace cars
