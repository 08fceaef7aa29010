#include "gridsync.h"

#include "dialogs.h"

#include "data/query.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>

namespace ui {

GridSync::GridSync(QAbstractItemView* view, data::Query* query, QObject* parent)
    : QObject(parent ? parent : view)
    , m_view(view)
    , m_query(query)
{
    connect(query, &data::Query::currentChanged, this, &GridSync::syncGrid);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { gridMoved(current.isValid() ? current.row() : -1); });
    syncGrid();
}

void GridSync::syncGrid()
{
    if (!m_view || !m_query || !m_view->model())
        return;
    QItemSelectionModel* sel = m_view->selectionModel();
    const QModelIndex now = sel->currentIndex();
    const int row = m_query->currentRow();
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    if (row < 0 || row >= m_view->model()->rowCount()) {
        if (now.isValid())
            sel->clear();
        return;
    }
    if (now.isValid() && now.row() == row && sel->isRowSelected(row, {}))
        return;
    const QModelIndex target = m_view->model()->index(row, now.isValid() ? now.column() : 0);
    sel->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(target);
}

void GridSync::gridMoved(int row)
{
    if (m_syncing || !m_query || m_query->isChangingRows() || row < 0 || row == m_query->currentRow())
        return;
    // The grid goes back once the view has finished handling the click or key that
    // moved it; from inside this signal the view would still select the new row.
    const auto goBack = [this] { QMetaObject::invokeMethod(this, &GridSync::syncGrid, Qt::QueuedConnection); };
    if (m_beforeMove && !m_beforeMove()) {
        goBack();
        return;
    }
    // Moving stores the pending changes of the row left; when that fails the row
    // stays current and the grid goes back to it.
    if (!m_query->moveTo(row)) {
        showError(m_view, m_query->lastError());
        goBack();
    }
}

} // namespace ui
