#include "brandpanel.h"

#include "carstatements.h"
#include "seatrefresh.h"

#include "data/brandstore.h"
#include "ui/dialogs.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QQueue>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kName = u"客户名称"_s;
const QString kMime = u"application/x-carsales-brand"_s;

// Bytes a character takes in GBK (GB18030 for characters beyond the BMP).
int gbkBytes(char32_t c)
{
    if (c < 0x80)
        return 1;
    return c > 0xFFFF ? 4 : 2;
}

void expandSubtree(QTreeWidgetItem* item)
{
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        expandSubtree(item->child(i));
}

} // namespace

QString cutBrandName(const QString& text, int maxBytes)
{
    QString out;
    int bytes = 0;
    for (char32_t c : text.toUcs4()) {
        bytes += gbkBytes(c);
        if (bytes > maxBytes)
            break;
        if (c > 0xFFFF) {
            const char32_t one[1] = { c };
            out += QString::fromUcs4(one, 1);
        } else {
            out += QChar(static_cast<char16_t>(c));
        }
    }
    return out.trimmed();
}

// --- the tree ----------------------------------------------------------------------

BrandTree::BrandTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(u"tree"_s);
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    // The selection stays visible when the tree loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

qint64 BrandTree::keyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, KeyRole).toLongLong() : 0;
}

bool BrandTree::canDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target)
{
    if (!dragged || !target)
        return false;
    for (const QTreeWidgetItem* n = target; n; n = n->parent())
        if (n == dragged)
            return false;
    return true;
}

void BrandTree::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    m_dragged = item;
    m_dragStarted = true;
    auto* mime = new QMimeData;
    mime->setData(kMime, QByteArray::number(keyOf(item)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The drop itself moves the node (dropEvent); the drag never removes anything.
    drag->exec(Qt::MoveAction);
    m_dragged = nullptr;
}

void BrandTree::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->source() == this && m_dragged && e->mimeData()->hasFormat(kMime))
        e->acceptProposedAction();
    else
        e->ignore();
}

void BrandTree::dragMoveEvent(QDragMoveEvent* e)
{
    QTreeWidget::dragMoveEvent(e); // scrolls and expands while dragging; the decision is ours
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (e->source() == this && m_dragged && canDrop(m_dragged, target))
        e->acceptProposedAction();
    else
        e->ignore();
}

void BrandTree::dropEvent(QDropEvent* e)
{
    stopAutoScroll();
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (e->source() != this || !canDrop(m_dragged, target)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::MoveAction);
    e->accept();
    emit dropped(m_dragged, target);
}

void BrandTree::mousePressEvent(QMouseEvent* e)
{
    m_dragStarted = false;
    QTreeWidget::mousePressEvent(e);
}

void BrandTree::mouseReleaseEvent(QMouseEvent* e)
{
    QTreeWidget::mouseReleaseEvent(e);
    // Qt's drag loop hands the release that ends a drag to the tree afterwards.
    const bool click = e->button() == Qt::LeftButton && !m_dragStarted;
    m_dragStarted = false;
    if (click)
        emit clickedInTree();
}

// --- the panel ---------------------------------------------------------------------

BrandPanel::BrandPanel(data::BrandStore& brands, QWidget* parent)
    : QWidget(parent)
    , m_brands(brands)
{
    setObjectName(u"brandPanel"_s);
    m_addButton = new QPushButton(u"增加&A"_s, this);
    m_addButton->setObjectName(u"addButton"_s);
    m_renameButton = new QPushButton(u"修改&E"_s, this);
    m_renameButton->setObjectName(u"renameButton"_s);
    m_deleteButton = new QPushButton(u"删除&D"_s, this);
    m_deleteButton->setObjectName(u"deleteButton"_s);
    for (auto* b : { m_addButton, m_renameButton, m_deleteButton }) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumWidth(0);
    }
    auto* label = new QLabel(u"智能查找"_s, this);
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setMaxLength(kSearchLength);
    m_searchEdit->setObjectName(u"searchEdit"_s);
    m_searchEdit->setAccessibleName(u"智能查找"_s);
    label->setBuddy(m_searchEdit);
    m_tree = new BrandTree(this);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_renameButton);
    buttons->addWidget(m_deleteButton);
    auto* search = new QHBoxLayout;
    search->addWidget(label);
    search->addWidget(m_searchEdit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 2);
    layout->setSpacing(4);
    layout->addLayout(buttons);
    layout->addLayout(search);
    layout->addWidget(m_tree, 1);

    connect(m_addButton, &QPushButton::clicked, this, &BrandPanel::addBrand);
    connect(m_renameButton, &QPushButton::clicked, this, &BrandPanel::renameBrand);
    connect(m_deleteButton, &QPushButton::clicked, this, &BrandPanel::deleteBrand);
    connect(
        m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { currentBrandChanged(node); });
    connect(m_tree, &BrandTree::clickedInTree, this, &BrandPanel::listCurrentBrand);
    connect(m_tree, &BrandTree::dropped, this, &BrandPanel::moveBrand);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &BrandPanel::search);

    m_seats = new SeatRefresh(
        m_brands.connection(), { u"cust"_s }, [this] { return m_working || m_tree->isDragging(); },
        [this] { refreshFromOtherSeats(); }, this);
}

bool BrandPanel::isRefreshWaiting() const
{
    return m_seats->isWaiting();
}

void BrandPanel::buildTree()
{
    m_seats->follow(); // the engine the program chose, now that it is open
    // One read of the table, grouped by parent; siblings keep the order in which
    // the database returns the rows, as a read per parent would give them. A
    // failed read leaves the tree as it was.
    const auto rows = m_brands.all();
    if (!rows) {
        ui::showError(this, m_brands.lastError());
        return;
    }
    QSignalBlocker block(m_tree);
    m_tree->clear();
    QHash<qint64, QVector<int>> children;
    for (int r = 0; r < rows->size(); ++r) {
        const QVariant& father = rows->at(r).parent;
        if (!father.isNull())
            children[father.toLongLong()].append(r);
    }
    QSet<qint64> seen;
    QQueue<QPair<qint64, QTreeWidgetItem*>> todo;
    todo.enqueue({ 0, nullptr });
    seen.insert(0);
    while (!todo.isEmpty()) {
        const auto [parentKey, parentNode] = todo.dequeue();
        for (int r : children.value(parentKey)) {
            const data::BrandRow& row = rows->at(r);
            if (seen.contains(row.key))
                continue; // a row naming itself or an ancestor as parent
            seen.insert(row.key);
            auto* node = new QTreeWidgetItem(QStringList { row.name });
            node->setData(0, BrandTree::KeyRole, row.key);
            if (parentNode)
                parentNode->addChild(node);
            else
                m_tree->addTopLevelItem(node);
            todo.enqueue({ row.key, node });
        }
    }
    m_tree->expandAll();
}

// The tree made again with what other seats stored, where the user left it: the
// same brand chosen, the same branches folded, the same part in view. A chosen
// brand another seat renamed is renamed here too (new cars get the new name);
// one it deleted gives way to the first brand, as at start-up.
void BrandPanel::refreshFromOtherSeats()
{
    const QTreeWidgetItem* was = m_tree->currentItem();
    const bool chosen = was != nullptr;
    const qint64 key = BrandTree::keyOf(was);
    const QString name = chosen ? was->text(0) : QString();
    QSet<qint64> folded;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->childCount() > 0 && !(*it)->isExpanded())
            folded.insert(BrandTree::keyOf(*it));
    const int top = m_tree->verticalScrollBar()->value();
    const int left = m_tree->horizontalScrollBar()->value();

    buildTree();
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (folded.contains(BrandTree::keyOf(*it)))
            (*it)->setExpanded(false);
    if (QTreeWidgetItem* node = chosen ? findNode(key) : nullptr) {
        {
            QSignalBlocker block(m_tree);
            m_tree->setCurrentItem(node);
        }
        if (node->text(0) != name)
            emit brandRenamed(key, node->text(0));
    } else if (chosen) {
        QTreeWidgetItem* first = m_tree->topLevelItem(0);
        while (first && first->childCount() > 0)
            first = first->child(0);
        if (first)
            selectNode(first);
        else
            emit brandChosen(0, {}); // no brand is left: new cars get none
    }
    m_tree->verticalScrollBar()->setValue(top);
    m_tree->horizontalScrollBar()->setValue(left);
}

void BrandPanel::selectFirstLeaf()
{
    QTreeWidgetItem* node = m_tree->topLevelItem(0);
    m_tree->setFocus();
    if (!node)
        return;
    while (node->childCount() > 0)
        node = node->child(0);
    selectNode(node);
}

QTreeWidgetItem* BrandPanel::findNode(qint64 key) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (BrandTree::keyOf(*it) == key)
            return *it;
    return nullptr;
}

// Selects `node`; the selection change runs also when it was selected already.
void BrandPanel::selectNode(QTreeWidgetItem* node)
{
    if (m_tree->currentItem() == node)
        currentBrandChanged(node);
    else
        m_tree->setCurrentItem(node);
    m_tree->scrollToItem(node);
}

// Selection change (mouse, keys or program): the chosen brand follows; the car
// list only runs the statement it has again.
void BrandPanel::currentBrandChanged(QTreeWidgetItem* node)
{
    if (node)
        emit brandChosen(BrandTree::keyOf(node), node->text(0));
}

// A mouse click lists exactly the cars of the selected brand.
void BrandPanel::listCurrentBrand()
{
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    emit brandListed(BrandTree::keyOf(node), node->text(0));
}

void BrandPanel::addBrand()
{
    const QScopedValueRollback<bool> working(m_working, true);
    const auto answer = ui::dialogs().getText(this, u"新增类别"_s, u"请输入汽车类别："_s, {});
    if (!answer)
        return;
    const QString name = cutBrandName(*answer);
    if (name.isEmpty())
        return;
    QTreeWidgetItem* selected = m_tree->currentItem();
    QTreeWidgetItem* parent = selected ? selected->parent() : nullptr;

    // The row is stored first, so that a failure leaves no node without a row.
    const auto key = m_brands.add(BrandTree::keyOf(parent), name);
    if (!key) {
        ui::showError(this, m_brands.lastError());
        return;
    }
    auto* node = new QTreeWidgetItem(QStringList { name });
    node->setData(0, BrandTree::KeyRole, *key);
    if (parent)
        parent->addChild(node);
    else
        m_tree->addTopLevelItem(node);
    selectNode(node);
}

void BrandPanel::renameBrand()
{
    const QScopedValueRollback<bool> working(m_working, true);
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    const auto answer = ui::dialogs().getText(this, u"修改汽车类别"_s, u"请输入新的汽车类别： "_s, {});
    if (!answer)
        return;
    const QString name = cutBrandName(*answer);
    if (name.isEmpty())
        return;
    const qint64 key = BrandTree::keyOf(node);
    if (!m_brands.rename(key, node->text(0), name)) {
        ui::showError(this, m_brands.lastError());
        return;
    }
    node->setText(0, name);
    emit brandRenamed(key, name);
}

void BrandPanel::deleteBrand()
{
    const QScopedValueRollback<bool> working(m_working, true);
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return;
    if (!ui::dialogs().ask(this, u"提示"_s, u"是否删除汽车类别？"_s, ui::Icon::Question))
        return;
    const qint64 key = BrandTree::keyOf(node);

    const auto nested = m_brands.hasChildren(key);
    if (!nested) {
        ui::showError(this, m_brands.lastError());
        return;
    }
    if (*nested) {
        ui::warn(this, u"提示信息"_s, u"该类别下有下级汽车类别,不能删除该类别"_s);
        return;
    }
    const auto filed = m_brands.hasCars(node->text(0));
    if (!filed) {
        ui::showError(this, m_brands.lastError());
        return;
    }
    if (*filed) {
        ui::warn(this, u"提示信息"_s, u"该汽车类别下有销售记录,不能删除该类别"_s);
        return;
    }
    if (!m_brands.remove(key)) {
        ui::showError(this, m_brands.lastError());
        return;
    }

    // The neighbour below, else above, else the parent becomes the selection.
    QTreeWidgetItem* parent = node->parent();
    const int index = parent ? parent->indexOfChild(node) : m_tree->indexOfTopLevelItem(node);
    const int siblings = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const auto sibling = [&](int i) { return parent ? parent->child(i) : m_tree->topLevelItem(i); };
    QTreeWidgetItem* neighbour = index + 1 < siblings ? sibling(index + 1) : index > 0 ? sibling(index - 1) : parent;
    if (neighbour) {
        selectNode(neighbour);
        delete node;
    } else {
        {
            QSignalBlocker block(m_tree);
            delete node;
        }
        emit brandChosen(0, {}); // no brand is left: new cars get none
    }
}

void BrandPanel::moveBrand(QTreeWidgetItem* brand, QTreeWidgetItem* newParent)
{
    const QScopedValueRollback<bool> working(m_working, true);
    if (!BrandTree::canDrop(brand, newParent))
        return;
    // The nodes carry their keys, so the row moved is the one dragged even when
    // two brands share a name.
    if (!m_brands.move(BrandTree::keyOf(brand), BrandTree::keyOf(newParent))) {
        ui::showError(this, m_brands.lastError());
        return;
    }
    m_tree->setUpdatesEnabled(false);
    {
        QSignalBlocker block(m_tree);
        QTreeWidgetItem* from = brand->parent();
        if (from)
            from->takeChild(from->indexOfChild(brand));
        else
            m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(brand));
        newParent->insertChild(0, brand); // its nested brands come along, in order
        newParent->setExpanded(true);
        expandSubtree(brand);
    }
    m_tree->setUpdatesEnabled(true);
    selectNode(newParent);
}

void BrandPanel::search(const QString& text)
{
    const auto name = m_brands.firstContaining(text);
    if (!name) {
        ui::showError(this, m_brands.lastError());
        return;
    }
    if (name->isEmpty())
        return;
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it && !found; ++it)
        if ((*it)->text(0).contains(*name))
            found = *it;
    if (!found)
        return;
    if (m_tree->currentItem() != found)
        m_tree->setCurrentItem(found);
    m_tree->scrollToItem(found);
    emit brandSearched(*name);
}

} // namespace cars
