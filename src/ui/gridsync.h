#pragma once
// Keeps a grid's current row and a dataset's current row the same, whoever moves
// either: the user's move in the grid moves the dataset (which stores the row it
// leaves first), and a move of the dataset moves the grid. Moves the grid makes on
// its own while the dataset adds, drops or replaces rows are not the user's and are
// ignored. One of these serves every grid over a dataset.
#include "data/query.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractItemView;

namespace ui {

class GridSync : public QObject {
    Q_OBJECT
public:
    // The view has its model (over `query`) already.
    GridSync(QAbstractItemView* view, data::Query* query, QObject* parent = nullptr);

    // Asked before the dataset follows a row the user chose in the grid; false keeps
    // the dataset where it is and puts the grid back (the check tells the user why).
    void setBeforeMove(std::function<bool()> check) { m_beforeMove = std::move(check); }

    // Puts the grid on the dataset's current row now.
    void syncGrid();

private:
    void gridMoved(int row);

    QPointer<QAbstractItemView> m_view;
    QPointer<data::Query> m_query;
    std::function<bool()> m_beforeMove;
    bool m_syncing = false;
};

} // namespace ui
