/*
 * Runs the 基础资料 dialog over two datasets taken from an OptionListStore. The entries dataset is a
 * detail of the categories dataset. A ui::GridSync ties each grid to its dataset and calls
 * storeEntry before a move. A failed store stops the move through the GridSync before-move check.
 * The buttons and the context menu add, edit or delete entries after opening the lists, and
 * storing first commits any text still in the grid's editor. 公司信息 is only forwarded as the
 * shopDetailsRequested signal.
 */
#include "optionlistsdialog.h"

#include "data/optionliststore.h"
#include "data/query.h"
#include "ui/dialogs.h"
#include "ui/gridsync.h"
#include "ui/querymodel.h"
#include "ui/windowmemory.h"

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

OptionListsDialog::OptionListsDialog(data::OptionListStore& optionLists, QWidget* parent)
    : QDialog(parent)
    , m_categories(new data::Query(&optionLists.connection(), this))
    , m_entries(new data::Query(&optionLists.connection(), this))
{
    setObjectName(u"optionListsDialog"_s);
    setWindowTitle(u"基础资料"_s);
    setModal(true);

    m_categories->setSql(data::OptionListStore::categoriesStatement());
    m_entries->setSql(data::OptionListStore::entriesStatement());
    // Both statements come from the store, and the entries dataset is set as a detail of the
    // categories dataset.
    m_entries->setMaster(m_categories);

    m_catModel = new ui::QueryModel(m_categories, { { u"资料类别"_s, u"类别"_s, 120 } }, this);
    m_entryModel = new ui::QueryModel(m_entries, { { kName, u"名称"_s, 240 } }, this);
    m_entryModel->setEditable(true);

    m_categoryGrid = makeGrid(this, u"categoryGrid"_s);
    m_categoryGrid->setModel(m_catModel);
    m_categoryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_categoryGrid->setAccessibleName(u"类别"_s);
    m_categoryGrid->setFixedWidth(190);

    m_entryGrid = makeGrid(this, u"entryGrid"_s);
    m_entryGrid->setModel(m_entryModel);
    m_entryGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_entryGrid->setAccessibleName(u"名称"_s);
    m_entryGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    m_addButton = new QPushButton(u"增加&A"_s, this);
    m_editButton = new QPushButton(u"修改&E"_s, this);
    m_deleteButton = new QPushButton(u"删除&D"_s, this);
    m_saveButton = new QPushButton(u"保存&S"_s, this);
    m_closeButton = new QPushButton(u"关闭&X"_s, this);
    m_addButton->setObjectName(u"addButton"_s);
    m_editButton->setObjectName(u"editButton"_s);
    m_deleteButton->setObjectName(u"deleteButton"_s);
    m_saveButton->setObjectName(u"saveButton"_s);
    m_closeButton->setObjectName(u"closeButton"_s);
    // The 公司信息 button sits left of the stretch, apart from the entry buttons, and keeps its size
    // hint.
    m_shopDetailsButton = new QPushButton(u"公司信息&I"_s, this);
    m_shopDetailsButton->setObjectName(u"shopDetailsButton"_s);
    m_shopDetailsButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_shopDetailsButton);
    buttons->addStretch(1);
    for (auto* b : { m_addButton, m_editButton, m_deleteButton, m_saveButton, m_closeButton }) {
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
        buttons->addWidget(b);
    }

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(u"contextMenu"_s);
    m_contextMenu->addAction(u"增加"_s, this, &OptionListsDialog::addEntry);
    m_contextMenu->addAction(u"修改"_s, this, &OptionListsDialog::editEntry);
    m_contextMenu->addAction(u"删除"_s, this, &OptionListsDialog::deleteEntry);

    auto* grids = new QHBoxLayout;
    grids->addWidget(m_categoryGrid);
    grids->addWidget(m_entryGrid, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(grids, 1);
    lay->addLayout(buttons);
    resize(560, 420);

    connect(m_addButton, &QPushButton::clicked, this, &OptionListsDialog::addEntry);
    connect(m_editButton, &QPushButton::clicked, this, &OptionListsDialog::editEntry);
    connect(m_deleteButton, &QPushButton::clicked, this, &OptionListsDialog::deleteEntry);
    connect(m_saveButton, &QPushButton::clicked, this, &OptionListsDialog::storeEntry);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog does not act on this click itself; whoever connects to the signal decides.
    connect(m_shopDetailsButton, &QPushButton::clicked, this, &OptionListsDialog::shopDetailsRequested);
    connect(m_entryGrid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { m_contextMenu->popup(m_entryGrid->viewport()->mapToGlobal(p)); });

    // Each grid stands on its dataset's row. The entry being typed is stored before
    // another category's entries show.
    m_categorySync = new ui::GridSync(m_categoryGrid, m_categories, this);
    // The result of storeEntry is handed to the GridSync as the check run before a move.
    m_categorySync->setBeforeMove([this] { return storeEntry(); });
    m_entrySync = new ui::GridSync(m_entryGrid, m_entries, this);
    // Moving to another entry stores the one typed, as 保存 does.
    m_entrySync->setBeforeMove([this] { return storeEntry(); });
}

OptionListsDialog::~OptionListsDialog() = default;

void OptionListsDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A show sent by the window system, such as a restore, neither places the window nor reopens
    // the lists.
    if (e->spontaneous())
        return;
    // Centred the first time, unless this computer keeps where it stood.
    if (!m_placed && !ui::hasRememberedGeometry(this))
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    // Set even when the window was not moved, so later shows keep the place the user left it in.
    m_placed = true;
    openLists();
}

void OptionListsDialog::openLists()
{
    // When the categories fail to open, the entries are not tried, because they depend on the
    // current category.
    if (!m_categories->isOpen() && !m_categories->open()) {
        ui::showError(this, m_categories->lastError());
        return;
    }
    if (!m_entries->isOpen() && !m_entries->open())
        ui::showError(this, m_entries->lastError());
    // Both grids are synced even if the entries failed to open.
    m_categorySync->syncGrid();
    m_entrySync->syncGrid();
}

void OptionListsDialog::commitEditor()
{
    // A name still in the grid's editor counts as typed: the editors of a view are
    // the direct children of its viewport.
    const auto children = m_entryGrid->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* ed : children) {
        if (!ed->isVisible())
            continue;
        auto* d = m_entryGrid->itemDelegateForIndex(m_entryGrid->currentIndex());
        if (!d)
            continue;
        // commitData writes the editor's text into the model before closeEditor removes the
        // editor.
        emit d->commitData(ed);
        emit d->closeEditor(ed, QAbstractItemDelegate::NoHint);
    }
}

bool OptionListsDialog::storeEntry()
{
    commitEditor();
    // Returns true when nothing is pending, so callers carry on.
    if (!m_entries->isOpen() || !m_entries->isEditing())
        return true;
    if (!m_entries->save()) {
        // Another seat's change: the user reads the stored name or keeps the typed one.
        ui::tellNotStored(this, *m_entries, u"要重新读取这一项现在的名称吗？"_s);
        return false;
    }
    return true;
}

void OptionListsDialog::editName()
{
    const QModelIndex idx = m_entryModel->index(m_entries->currentRow(), 0);
    if (!idx.isValid())
        return;
    m_entryGrid->setFocus();
    m_entryGrid->setCurrentIndex(idx);
    m_entryGrid->edit(idx);
}

void OptionListsDialog::addEntry()
{
    // Opening first lets the buttons work even before the window has been shown.
    openLists();
    // A pending entry must be stored before another row is appended.
    if (!storeEntry())
        return;
    if (!m_entries->append()) {
        ui::showError(this, m_entries->lastError());
        return;
    }
    editName();
}

void OptionListsDialog::editEntry()
{
    openLists();
    if (!m_entries->edit()) {
        ui::showError(this, m_entries->lastError());
        return;
    }
    editName();
}

void OptionListsDialog::deleteEntry()
{
    openLists();
    // The editor is committed before the check and the removal.
    commitEditor();
    // A category with no entries, or no current entry, gets a warning instead of a removal.
    if (m_entries->rowCount() == 0 || m_entries->currentRow() < 0) {
        ui::warn(this, u"提示信息"_s, u"当前类别下没有资料，没有可删除的内容。"_s);
        return;
    }
    if (!m_entries->remove())
        ui::showError(this, m_entries->lastError());
}

} // namespace cars
