// A grid and its dataset keep one current row, whoever moves.
#include "support/tempfolder.h"
#include "ui/gridsync.h"
#include "ui/querymodel.h"
#include "ui/scripteddialogs.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;
using data::Query;
using testing::TempProgram;

// Known fault, kept visible: when a move is refused the grid's current row goes back,
// but the view selects the row the user chose after GridSync put it back.

class TestGridSync : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::unique_ptr<Query> q;
    std::unique_ptr<QTableView> view;
    ui::QueryModel* model = nullptr;
    ui::GridSync* sync = nullptr;

    QString tool(const QString& sql) const { return testing::sqlite3Tool(t->dbPath(), sql); }

    int gridRow() const { return view->currentIndex().isValid() ? view->currentIndex().row() : -1; }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const auto& i : view->selectionModel()->selectedRows())
            rows << i.row();
        return rows;
    }
    void click(int row)
    {
        const QRect r = view->visualRect(model->index(row, 0));
        QVERIFY(r.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    // The user moves the grid to `row` with the mouse or the keyboard.
    void userMoves(bool byKey, int row)
    {
        if (!byKey) {
            click(row);
        } else {
            view->setFocus();
            const int from = gridRow();
            const Qt::Key key = row > from ? Qt::Key_Down : Qt::Key_Up;
            for (int i = 0; i < std::abs(row - from); ++i)
                QTest::keyClick(view.get(), key);
        }
        QCoreApplication::processEvents(); // a refused move goes back once the view is done
    }
    // Grid and dataset on the same row, that row alone selected.
    void checkTogether(int row)
    {
        QCOMPARE(q->currentRow(), row);
        QCOMPARE(gridRow(), row);
        QCOMPARE(selectedRows(), QList<int> { row });
    }

private slots:
    void init()
    {
        t = std::make_unique<TempProgram>();
        QVERIFY(t->exec(u"insert into cust_sp (id, 名称, 售价) values (1, '宝马525Li', 10000), (2, '奥迪A4L', 20000), "
                        "(3, '大众迈腾', NULL), (4, '丰田汉兰达', 40000)"_s));
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        q = std::make_unique<Query>(&t->app->connection());
        q->setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q->open());
        view = std::make_unique<QTableView>();
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        model = new ui::QueryModel(q.get(),
            { { u"名称"_s, u"名称"_s, 120 }, { u"售价"_s, u"售价"_s, 80, data::TextFormat::Number } }, view.get());
        view->setModel(model);
        sync = new ui::GridSync(view.get(), q.get());
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup()
    {
        view.reset();
        q.reset();
        dialogs.reset();
        t.reset();
    }

    void gridFollowsTheDataset()
    {
        checkTogether(0);
        QVERIFY(q->moveTo(2));
        checkTogether(2);
        QVERIFY(q->last());
        checkTogether(3);
        QVERIFY(q->reopen());
        checkTogether(0);
        q->close();
        QCOMPARE(gridRow(), -1);
        QCOMPARE(selectedRows(), QList<int>());
        QVERIFY(q->open());
        checkTogether(0);
        QCOMPARE(dialogs->shown.size(), 0);
    }

    void userMovesMoveTheDataset_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void userMovesMoveTheDataset()
    {
        QFETCH(bool, byKey);
        userMoves(byKey, 2);
        checkTogether(2);
        // The row left is stored on the way.
        QVERIFY(q->setValue(u"售价"_s, u"3.5"_s));
        userMoves(byKey, 3);
        checkTogether(3);
        QCOMPARE(q->state(), Query::Browse);
        QCOMPARE(tool(u"select 售价 from cust_sp where id=3"_s), u"35000"_s);
        userMoves(byKey, 0);
        checkTogether(0);
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // A text in a money column cannot be stored: the move fails, the user hears why
    // once, and grid and dataset stay on the row with its pending value.
    void aFailedMoveShowsTheErrorOnceAndGoesBack_data() { userMovesMoveTheDataset_data(); }
    void aFailedMoveShowsTheErrorOnceAndGoesBack()
    {
        QFETCH(bool, byKey);
        QVERIFY(q->moveTo(1));
        QVERIFY(q->setValue(u"售价"_s, u"两万"_s));
        userMoves(byKey, 2);
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(dialogs->lastText().contains(u"售价"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(q->state(), Query::Edit);
        QCOMPARE(q->value(u"售价"_s).toString(), u"两万"_s);
        QCOMPARE(q->currentRow(), 1);
        QCOMPARE(gridRow(), 1);
        QCOMPARE(selectedRows(), QList<int> { 1 });
        QCOMPARE(tool(u"select 售价 from cust_sp where id=2"_s), u"20000"_s);

        // Mended, the same move goes through without another word.
        QVERIFY(q->setValue(u"售价"_s, u"2.25"_s));
        userMoves(byKey, 2);
        checkTogether(2);
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(tool(u"select 售价 from cust_sp where id=2"_s), u"22500"_s);
    }

    void aVetoKeepsBothWhereTheyAre_data() { userMovesMoveTheDataset_data(); }
    void aVetoKeepsBothWhereTheyAre()
    {
        QFETCH(bool, byKey);
        int asked = 0;
        bool allow = false;
        sync->setBeforeMove([&] {
            ++asked;
            return allow;
        });
        QVERIFY(q->setValue(u"名称"_s, u"改名"_s));
        userMoves(byKey, 1);
        QCOMPARE(asked, 1);
        QCOMPARE(q->currentRow(), 0);
        QCOMPARE(gridRow(), 0);
        QCOMPARE(selectedRows(), QList<int> { 0 });
        QCOMPARE(q->state(), Query::Edit); // nothing stored, nothing dropped
        QCOMPARE(q->value(u"名称"_s).toString(), u"改名"_s);
        QCOMPARE(dialogs->shown.size(), 0);

        // Moves of the dataset itself are not asked about.
        QVERIFY(q->moveTo(2));
        QCOMPARE(asked, 1);
        checkTogether(2);
        allow = true;
        userMoves(byKey, 3);
        QCOMPARE(asked, 2);
        checkTogether(3);
        QCOMPARE(tool(u"select 名称 from cust_sp where id=1"_s), u"改名"_s);
    }

    // Rows the dataset adds or drops move the grid on its own; none of that may move
    // the dataset, store its row or drop a new row.
    void addingAndRemovingRowsLeavesTheDatasetAlone()
    {
        view->setFocus();
        click(1);
        QVERIFY(q->append());
        checkTogether(4);
        QCOMPARE(q->state(), Query::Insert);
        QCOMPARE(q->rowCount(), 5);
        QVERIFY(q->isBlankNewRow()); // still there: nobody stored (dropped) it

        QVERIFY(q->setValue(u"名称"_s, u"新车"_s));
        q->cancel();
        checkTogether(3);
        QCOMPARE(q->state(), Query::Browse);
        QCOMPARE(tool(u"select count(*) from cust_sp"_s), u"4"_s);

        QVERIFY(q->moveTo(1));
        QVERIFY(q->remove());
        checkTogether(1);
        QCOMPARE(q->value(u"id"_s).toLongLong(), 3);
        QVERIFY(q->last());
        QVERIFY(q->remove());
        checkTogether(1);
        QCOMPARE(q->state(), Query::Browse);
        QCOMPARE(tool(u"select group_concat(id) from cust_sp"_s), u"1,3"_s);
        QCOMPARE(dialogs->shown.size(), 0);
    }

    void aNewRowInAnEmptyGridStays()
    {
        q->setSql({ u"select * from cust_sp where id = 99"_s });
        QVERIFY(q->open());
        view->setFocus();
        QCOMPARE(gridRow(), -1);
        QVERIFY(q->append());
        checkTogether(0);
        QCOMPARE(q->state(), Query::Insert);
        QVERIFY(q->setValue(u"名称"_s, u"新车"_s));
        QCOMPARE(q->state(), Query::Insert);
        QVERIFY(q->post());
        checkTogether(0);
        QCOMPARE(tool(u"select count(*) from cust_sp where 名称='新车'"_s), u"1"_s);
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // Leaving a new row nothing was put into drops it; the grid ends on the row chosen.
    void leavingABlankNewRowInTheGrid_data() { userMovesMoveTheDataset_data(); }
    void leavingABlankNewRowInTheGrid()
    {
        QFETCH(bool, byKey);
        QVERIFY(q->append());
        checkTogether(4);
        userMoves(byKey, byKey ? 3 : 1);
        checkTogether(byKey ? 3 : 1);
        QCOMPARE(q->rowCount(), 4);
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(q->state(), Query::Browse);
        QCOMPARE(tool(u"select count(*) from cust_sp"_s), u"4"_s);
        QCOMPARE(dialogs->shown.size(), 0);
    }
};

QTEST_MAIN(TestGridSync)
#include "test_gridsync.moc"
