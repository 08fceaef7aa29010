/*
 * Builds the brand tree from the rows of `cust`, nested by FatherId, and handles adding, renaming,
 * deleting, moving by drag and searching brands. BrandTree limits drags to its own nodes and hands
 * each allowed drop to the panel through `dropped`. The panel writes the database first and
 * changes the tree only after that succeeds. Each node keeps its psid under KeyRole, so rows are
 * found by key, not by name. A selection change reopens the shared `sele_qry` on the selected
 * brand and reloads `seledt_qry`, while a click installs a statement for that brand's cars.
 */
#include "brandtree.h"

#include "carstatements.h"
#include "data/appdata.h"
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
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

// The name column in both `cust` and `cust_sp`; cars in `cust_sp` are matched to a brand by this
// name, not by key.
const QString kName = u"客户名称"_s;
// Private drag format; dragEnterEvent accepts only drags that carry it.
const QString kMime = u"application/x-carsales-brand"_s;

// Bytes a character takes in GBK (GB18030 for characters beyond the BMP).
int gbkBytes(char32_t c)
{
    // ASCII takes 1 byte, other BMP characters 2 and characters beyond the BMP 4; for example, a
    // Chinese character counts 2.
    if (c < 0x80)
        return 1;
    return c > 0xFFFF ? 4 : 2;
}

// Used after a move so the moved brand and every brand nested under it show expanded.
void expandSubtree(QTreeWidgetItem* item)
{
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        expandSubtree(item->child(i));
}

} // namespace

// Adds each character's bytes before appending it and stops at the first one that would pass
// `maxBytes`; 127 Chinese characters make 254 bytes, the next would make 256, so 254 are kept.
// Trimming happens after the cut, so leading spaces use up the budget: "  abc" with 4 bytes keeps
// "  ab" and returns "ab".
QString cutBrandName(const QString& text, int maxBytes)
{
    QString out;
    int bytes = 0;
    for (char32_t c : text.toUcs4()) {
        bytes += gbkBytes(c);
        if (bytes > maxBytes)
            break;
        // A character beyond the BMP needs a surrogate pair, which fromUcs4 builds; a single QChar
        // would hold only 16 bits.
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
    setObjectName(u"trv"_s);
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Every drop makes the target the new parent, so there are no positions between rows to
    // indicate.
    setDropIndicatorShown(false);
    // The selection stays visible when the tree loses the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

qint64 BrandTree::keyOf(const QTreeWidgetItem* item)
{
    // A null item gives 0, the FatherId of top-level brands, so keyOf(parent) also works for
    // top-level nodes.
    return item ? item->data(0, KeyRole).toLongLong() : 0;
}

bool BrandTree::canDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target)
{
    if (!dragged || !target)
        return false;
    // Walks up from the target; dropping a node on itself or a descendant would make the node its
    // own ancestor.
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
    // exec below runs its own event loop, and the drag and drop events read `m_dragged` during it;
    // clearing it afterwards makes any later drag be refused.
    m_dragged = item;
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
    // itemAt gives null over empty space, and canDrop refuses null, so a drop beside the rows does
    // nothing.
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (e->source() == this && m_dragged && canDrop(m_dragged, target))
        e->acceptProposedAction();
    else
        e->ignore();
}

void BrandTree::dropEvent(QDropEvent* e)
{
    // The base dropEvent is not called, so the auto-scroll started by the base dragMoveEvent is
    // stopped here.
    stopAutoScroll();
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    // canDrop also returns false when no drag of this tree is under way (`m_dragged` null).
    if (e->source() != this || !canDrop(m_dragged, target)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::MoveAction);
    e->accept();
    emit dropped(m_dragged, target);
}

void BrandTree::mouseReleaseEvent(QMouseEvent* e)
{
    // The base handler runs first, so the selection is already changed when `clickedInTree` is
    // emitted.
    QTreeWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        emit clickedInTree();
}

// --- the panel ---------------------------------------------------------------------

BrandPanel::BrandPanel(data::AppData& app, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
{
    setObjectName(u"khpan"_s);
    SpeedButton22 = new QPushButton(u"增加&A"_s, this);
    SpeedButton22->setObjectName(u"SpeedButton22"_s);
    SpeedButton23 = new QPushButton(u"修改&E"_s, this);
    SpeedButton23->setObjectName(u"SpeedButton23"_s);
    SpeedButton24 = new QPushButton(u"删除&D"_s, this);
    SpeedButton24->setObjectName(u"SpeedButton24"_s);
    for (auto* b : { SpeedButton22, SpeedButton23, SpeedButton24 }) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumWidth(0);
    }
    auto* label = new QLabel(u"智能查找"_s, this);
    lbcx = new QLineEdit(this);
    lbcx->setObjectName(u"lbcx"_s);
    lbcx->setAccessibleName(u"智能查找"_s);
    label->setBuddy(lbcx);
    trv = new BrandTree(this);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(SpeedButton22);
    buttons->addWidget(SpeedButton23);
    buttons->addWidget(SpeedButton24);
    auto* search = new QHBoxLayout;
    search->addWidget(label);
    search->addWidget(lbcx, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 2);
    layout->setSpacing(4);
    layout->addLayout(buttons);
    layout->addLayout(search);
    layout->addWidget(trv, 1);

    connect(SpeedButton22, &QPushButton::clicked, this, &BrandPanel::SpeedButton22Click);
    connect(SpeedButton23, &QPushButton::clicked, this, &BrandPanel::SpeedButton23Click);
    connect(SpeedButton24, &QPushButton::clicked, this, &BrandPanel::SpeedButton24Click);
    // currentItemChanged also passes the previous item, which the handler does not use.
    connect(trv, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { trvChange(node); });
    connect(trv, &BrandTree::clickedInTree, this, &BrandPanel::trvClick);
    connect(trv, &BrandTree::dropped, this, &BrandPanel::trvDragDrop);
    connect(lbcx, &QLineEdit::textChanged, this, &BrandPanel::lbcxChange);
}

void BrandPanel::buildTree()
{
    // Blocked so that adding each node does not run trvChange and reopen the current brand.
    QSignalBlocker block(trv);
    trv->clear();
    // One read of the table, grouped by parent; siblings keep the order in which
    // the database returns the rows, as a read per parent would give them.
    data::Query q(&m_app.cnn);
    q.setSql({ u"select psid, FatherId, 客户名称 from cust"_s });
    if (!q.open()) {
        ui::showError(this, q.lastError());
        return;
    }
    const int cKey = q.columnIndex(u"psid"_s);
    const int cFather = q.columnIndex(u"FatherId"_s);
    const int cName = q.columnIndex(kName);
    // Rows with a null FatherId are never grouped, so they are never shown.
    QHash<qint64, QVector<int>> children;
    for (int r = 0; r < q.rowCount(); ++r) {
        const QVariant father = q.value(r, cFather);
        if (!father.isNull())
            children[father.toLongLong()].append(r);
    }
    // Breadth-first from parent key 0. Rows (1,0,"X") and (2,1,"Y") give X at the top level, then
    // Y under X. Rows whose chain of parents never reaches 0 are never shown.
    QSet<qint64> seen;
    QQueue<QPair<qint64, QTreeWidgetItem*>> todo;
    todo.enqueue({ 0, nullptr });
    seen.insert(0);
    while (!todo.isEmpty()) {
        const auto [parentKey, parentNode] = todo.dequeue();
        for (int r : children.value(parentKey)) {
            const qint64 key = q.value(r, cKey).toLongLong();
            if (seen.contains(key))
                continue; // a row naming itself or an ancestor as parent
            seen.insert(key);
            auto* node = new QTreeWidgetItem(QStringList { q.value(r, cName).toString() });
            node->setData(0, BrandTree::KeyRole, key);
            if (parentNode)
                parentNode->addChild(node);
            else
                trv->addTopLevelItem(node);
            todo.enqueue({ key, node });
        }
    }
    trv->expandAll();
}

void BrandPanel::selectFirstLeaf()
{
    QTreeWidgetItem* node = trv->topLevelItem(0);
    // Focus is taken even when the tree is empty.
    trv->setFocus();
    if (!node)
        return;
    while (node->childCount() > 0)
        node = node->child(0);
    selectNode(node);
}

QString BrandPanel::currentBrandName() const
{
    // `sele_qry` is the query repositionBrand opens on the selected brand's row.
    const auto& b = m_app.sele_qry;
    if (!b.isOpen() || b.isEmpty() || b.currentRow() < 0)
        return {};
    return b.value(kName).toString();
}

QTreeWidgetItem* BrandPanel::findNode(qint64 key) const
{
    for (QTreeWidgetItemIterator it(trv); *it; ++it)
        if (BrandTree::keyOf(*it) == key)
            return *it;
    return nullptr;
}

// Selects `node`; the selection change runs also when it was selected already.
void BrandPanel::selectNode(QTreeWidgetItem* node)
{
    // setCurrentItem on the item that is already current emits no currentItemChanged, so trvChange
    // is called directly.
    if (trv->currentItem() == node)
        trvChange(node);
    else
        trv->setCurrentItem(node);
    trv->scrollToItem(node);
}

bool BrandPanel::repositionBrand(qint64 key)
{
    auto& b = m_app.sele_qry;
    // Reopens the shared query on one row; for a deleted key it opens empty, and currentBrandName
    // then returns empty.
    b.setSql({ u"select * from cust"_s, u"where psid=:psid"_s });
    b.setParam(u"psid"_s, key);
    if (!b.open()) {
        ui::showError(this, b.lastError());
        return false;
    }
    return true;
}

// Selection change (mouse, keys or program): the current brand follows; the car
// list only reloads the statement it has.
void BrandPanel::trvChange(QTreeWidgetItem* node)
{
    // The tree passes null when the current item goes away.
    if (!node)
        return;
    if (!repositionBrand(BrandTree::keyOf(node)))
        return;
    auto& cars = m_app.seledt_qry;
    if (cars.lines().isEmpty())
        return; // start-up: the list gets its first statement after the tree
    if (!reloadCars(cars))
        ui::showError(this, cars.lastError());
}

// A mouse click lists exactly the cars of the selected brand.
void BrandPanel::trvClick()
{
    QTreeWidgetItem* node = trv->currentItem();
    if (!node || !repositionBrand(BrandTree::keyOf(node)))
        return;
    auto& cars = m_app.seledt_qry;
    // The brand's name, as read from `cust`, selects the cars listed.
    if (!installOneBrand(cars, currentBrandName()))
        ui::showError(this, cars.lastError());
}

void BrandPanel::SpeedButton22Click()
{
    const auto answer = ui::dialogs().getText(this, u"新增类别"_s, u"请输入汽车类别："_s, {});
    if (!answer)
        return;
    const QString name = cutBrandName(*answer);
    if (name.isEmpty())
        return;
    QTreeWidgetItem* selected = trv->currentItem();
    // The new brand becomes a sibling of the selected one, or a top-level brand when nothing is
    // selected (fatherId 0).
    QTreeWidgetItem* parent = selected ? selected->parent() : nullptr;
    const qint64 fatherId = BrandTree::keyOf(parent);

    // The row is stored first, so that a failure leaves no node without a row.
    data::Query q(&m_app.cnn);
    q.setSql({ u"select * from cust"_s, u"where FatherId=:fid"_s });
    q.setParam(u"fid"_s, fatherId);
    if (!q.open() || !q.append() || !q.setValue(u"FatherId"_s, fatherId) || !q.setValue(kName, name) || !q.post()) {
        ui::showError(this, q.lastError());
        return;
    }
    // When the posted row reports no psid, rowKey supplies the key.
    qint64 key = q.value(u"psid"_s).toLongLong();
    if (key == 0)
        key = q.rowKey();

    auto* node = new QTreeWidgetItem(QStringList { name });
    node->setData(0, BrandTree::KeyRole, key);
    if (parent)
        parent->addChild(node);
    else
        trv->addTopLevelItem(node);
    // Makes the new brand current, which reopens `sele_qry` on it.
    selectNode(node);
}

void BrandPanel::SpeedButton23Click()
{
    QTreeWidgetItem* node = trv->currentItem();
    if (!node)
        return;
    const auto answer = ui::dialogs().getText(this, u"修改汽车类别"_s, u"请输入新的汽车类别： "_s, {});
    if (!answer)
        return;
    const QString name = cutBrandName(*answer);
    if (name.isEmpty())
        return;
    // Taken before the node changes, because the cars are matched by this old name.
    const QString oldName = node->text(0);
    const qint64 key = BrandTree::keyOf(node);

    // The brand and the cars filed under its old name change together or not at all.
    auto& cnn = m_app.cnn;
    if (!cnn.exec(u"BEGIN"_s)) {
        ui::showError(this, cnn.lastError());
        return;
    }
    data::Query brand(&cnn);
    brand.setSql({ u"update cust set 客户名称=:mc"_s, u"where psid=:psid"_s });
    brand.setParam(u"mc"_s, name);
    brand.setParam(u"psid"_s, key);
    data::Query carsOf(&cnn);
    carsOf.setSql({ u"update cust_sp set 客户名称=:mc"_s, u"where 客户名称=:old"_s });
    carsOf.setParam(u"mc"_s, name);
    carsOf.setParam(u"old"_s, oldName);
    QString error;
    if (!brand.execute())
        error = brand.lastError();
    else if (!carsOf.execute())
        error = carsOf.lastError();
    // A failed COMMIT is rolled back as well, and its error is the one shown.
    if (!error.isEmpty() || !cnn.exec(u"COMMIT"_s)) {
        if (error.isEmpty())
            error = cnn.lastError();
        cnn.exec(u"ROLLBACK"_s);
        ui::showError(this, error);
        return;
    }
    // The tree changes only after the commit succeeded.
    node->setText(0, name);
    // The current brand is read again, so that new cars get the new name.
    if (!repositionBrand(key))
        return;
    auto& cars = m_app.seledt_qry;
    // An empty statement means start-up, as in trvChange; nothing is reloaded then.
    if (!cars.lines().isEmpty() && !reloadCars(cars))
        ui::showError(this, cars.lastError());
}

void BrandPanel::SpeedButton24Click()
{
    QTreeWidgetItem* node = trv->currentItem();
    if (!node)
        return;
    if (!ui::dialogs().ask(this, u"提示"_s, u"是否删除汽车类别？"_s, ui::Icon::Question))
        return;
    const qint64 key = BrandTree::keyOf(node);

    data::Query nested(&m_app.cnn);
    // Nested brands are looked up by key; the cars below are looked up by the brand's name.
    nested.setSql({ u"select psid from cust"_s, u"where fatherid=:fid"_s });
    nested.setParam(u"fid"_s, key);
    if (!nested.open()) {
        ui::showError(this, nested.lastError());
        return;
    }
    if (!nested.isEmpty()) {
        ui::warn(this, u"提示信息"_s, u"该类别下有下级汽车类别,不能删除该类别"_s);
        return;
    }
    data::Query filed(&m_app.cnn);
    filed.setSql({ u"select id from cust_sp"_s, u"where 客户名称=:mc"_s });
    filed.setParam(u"mc"_s, node->text(0));
    if (!filed.open()) {
        ui::showError(this, filed.lastError());
        return;
    }
    if (!filed.isEmpty()) {
        ui::warn(this, u"提示信息"_s, u"该汽车类别下有销售记录,不能删除该类别"_s);
        return;
    }
    data::Query del(&m_app.cnn);
    del.setSql({ u"delete from cust"_s, u"where PsId=:psid"_s });
    del.setParam(u"psid"_s, key);
    if (!del.execute()) {
        ui::showError(this, del.lastError());
        return;
    }

    // The neighbour below, else above, else the parent becomes the selection.
    QTreeWidgetItem* parent = node->parent();
    // With siblings [A, B, C], deleting B selects C, deleting C selects B, and an only child
    // selects its parent; a single top-level brand has no neighbour.
    const int index = parent ? parent->indexOfChild(node) : trv->indexOfTopLevelItem(node);
    const int siblings = parent ? parent->childCount() : trv->topLevelItemCount();
    const auto sibling = [&](int i) { return parent ? parent->child(i) : trv->topLevelItem(i); };
    QTreeWidgetItem* neighbour = index + 1 < siblings ? sibling(index + 1) : index > 0 ? sibling(index - 1) : parent;
    if (neighbour) {
        // The neighbour is selected before the node is deleted, so the tree never makes the
        // deleted node's removal the cause of a selection change.
        selectNode(neighbour);
        delete node;
    } else {
        {
            // Blocked so that removing the last node does not run trvChange with null.
            QSignalBlocker block(trv);
            delete node;
        }
        // No brand is left: the current brand is gone, so new cars get none.
        repositionBrand(key);
    }
}

void BrandPanel::trvDragDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    // Checked again because trvDragDrop is public and may be called without a drag.
    if (!BrandTree::canDrop(dragged, target))
        return;
    // The nodes carry their keys, so the row moved is the one dragged even when
    // two brands share a name.
    data::Query move(&m_app.cnn);
    move.setSql({ u"update cust set FatherId=:fid"_s, u"where psid=:psid"_s });
    move.setParam(u"fid"_s, BrandTree::keyOf(target));
    move.setParam(u"psid"_s, BrandTree::keyOf(dragged));
    if (!move.execute()) {
        ui::showError(this, move.lastError());
        return;
    }
    // Taking out a node that may be current would change the selection; signals are blocked and
    // painting is held until the node is back in the tree.
    trv->setUpdatesEnabled(false);
    {
        QSignalBlocker block(trv);
        QTreeWidgetItem* from = dragged->parent();
        if (from)
            from->takeChild(from->indexOfChild(dragged));
        else
            trv->takeTopLevelItem(trv->indexOfTopLevelItem(dragged));
        // insertChild(0) makes the moved brand the target's first child.
        target->insertChild(0, dragged); // its nested brands come along, in order
        target->setExpanded(true);
        expandSubtree(dragged);
    }
    trv->setUpdatesEnabled(true);
    // The target becomes the current brand.
    selectNode(target);
}

void BrandPanel::lbcxChange(const QString& text)
{
    data::Query q(&m_app.cnn);
    q.setSql({ u"select * from cust"_s, u"where (客户名称 like :mc) "_s });
    // Blank text gives '%%', which matches every row, so the first row's name is used.
    q.setParam(u"mc"_s, QString(u'%' + text.trimmed() + u'%'));
    if (!q.open()) {
        ui::showError(this, q.lastError());
        return;
    }
    const QString name = q.isEmpty() ? QString() : q.value(0, kName).toString();
    if (name.isEmpty())
        return;
    QTreeWidgetItem* found = nullptr;
    // The first node in pre-order whose text contains the found name; a longer name that contains
    // it and comes earlier, such as "Ford Focus" for "Ford", is picked instead.
    for (QTreeWidgetItemIterator it(trv); *it && !found; ++it)
        if ((*it)->text(0).contains(name))
            found = *it;
    if (!found)
        return;
    // setCurrentItem runs trvChange only when the current node changes.
    if (trv->currentItem() != found)
        trv->setCurrentItem(found);
    trv->scrollToItem(found);
    auto& cars = m_app.seledt_qry;
    // The car list shows the cars whose brand is like the found name.
    if (!installBrandSearch(cars, name))
        ui::showError(this, cars.lastError());
}

} // namespace cars
