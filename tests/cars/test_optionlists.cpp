// The option lists window: categories, entries edited in place, storing on 保存
// and on moving, deleting, and the entries reaching the detail window's lists.
#include "carfixture.h"
#include "cars/cardetailwindow.h"
#include "cars/optionlistsdialog.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

using namespace Qt::StringLiterals;

// init gives every test a fresh fixture with 张三 and 李四 under 业务员 and 轮胎 under 配件, and a shown
// dialog standing on 业务员.
class TestOptionListsDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<carstest::Fixture> f;
    std::unique_ptr<cars::OptionListsDialog> form;
    // zid keys of the two categories, read from zllb in init and used to query zlmc directly.
    int salesZid = 0, partsZid = 0;

    // Entries in rowid order, which is insertion order, so a test can check that a new entry comes
    // last.
    QStringList entriesOf(int zid)
    {
        QStringList out;
        for (const auto& r : f->rows(u"select 名称 from zlmc where zid=%1 order by rowid"_s.arg(zid)))
            out << r.value(0).toString();
        return out;
    }
    int zidOf(const QString& cat)
    {
        // The category name is spliced into the SQL text. A name with no row gives 0.
        return f->rows(u"select zid from zllb where 资料类别='"_s + cat + u"'"_s).value(0).value(0).toInt();
    }
    int rowOfCategory(const QString& cat)
    {
        auto& q = form->categories();
        for (int r = 0; r < q.rowCount(); ++r)
            if (q.value(r, u"资料类别"_s).toString() == cat)
                return r;
        return -1;
    }
    void chooseCategory(const QString& cat)
    {
        auto* g = form->categoryGrid();
        // Changes the category through the grid's current index, as a click would, so the dialog
        // reacts as it does to the user.
        g->setCurrentIndex(g->model()->index(rowOfCategory(cat), 0));
    }
    // Types a name into the open editor of the entries grid.
    bool typeIntoEditor(const QString& text)
    {
        // Closed editors linger until deleted later: the open one is the visible one.
        for (auto* ed : form->entryGrid()->viewport()->findChildren<QLineEdit*>()) {
            if (ed->isVisible()) {
                // Only fills the editor. Storing happens on 保存 or when the grid moves away.
                ed->setText(text);
                return true;
            }
        }
        // False when no editor is open, so a failed add or edit shows up as a QVERIFY failure.
        return false;
    }

private slots:
    void init()
    {
        f = std::make_unique<carstest::Fixture>();
        QVERIFY(f->ok);
        salesZid = zidOf(u"业务员"_s);
        partsZid = zidOf(u"配件"_s);
        QVERIFY(f->app->connection().exec(
            u"insert into zlmc (zid, 名称) values (%1, '张三'), (%1, '李四'), (%2, '轮胎')"_s.arg(salesZid).arg(
                partsZid)));
        form = std::make_unique<cars::OptionListsDialog>(f->app->optionLists());
        form->show();
        // Waiting for exposure gives the grids their geometry, so clicks hit cells and isVisible
        // tells the open editor apart.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        chooseCategory(u"业务员"_s);
    }
    void cleanup()
    {
        form.reset();
        f.reset();
    }

    void showsCategoriesAndTheirEntries()
    {
        QCOMPARE(form->windowTitle(), u"基础资料"_s);
        // The testers check model consistency for as long as they live, which is the rest of this
        // test.
        QAbstractItemModelTester t1(form->categoryGrid()->model());
        QAbstractItemModelTester t2(form->entryGrid()->model());
        auto* cats = form->categoryGrid()->model();
        QCOMPARE(cats->headerData(0, Qt::Horizontal).toString(), u"类别"_s);
        QCOMPARE(form->entryGrid()->model()->headerData(0, Qt::Horizontal).toString(), u"名称"_s);
        QStringList names;
        for (int r = 0; r < cats->rowCount(); ++r)
            names << cats->index(r, 0).data().toString();
        QVERIFY(names.contains(u"业务员"_s));
        QVERIFY(names.contains(u"配件"_s));
        QCOMPARE(form->entries().rowCount(), 2);
        QCOMPARE(form->entryGrid()->model()->index(1, 0).data().toString(), u"李四"_s);
        chooseCategory(u"配件"_s);
        QCOMPARE(form->entries().rowCount(), 1);
        QCOMPARE(form->entryGrid()->model()->index(0, 0).data().toString(), u"轮胎"_s);
        QStringList menu;
        for (auto* a : form->contextMenu()->actions())
            menu << a->text();
        // The order is relied on: the delete test triggers actions().at(2) as 删除.
        QCOMPARE(menu, (QStringList { u"增加"_s, u"修改"_s, u"删除"_s }));
    }

    // Categories are shown only: whatever the user tries, no editor opens on them and
    // their names stay as stored.
    void categoriesCannotBeEdited()
    {
        auto* g = form->categoryGrid();
        const QModelIndex cell = g->model()->index(rowOfCategory(u"配件"_s), 0);
        const QPoint at = g->visualRect(cell).center();
        // A snapshot of every category row, compared after all the attempts to edit.
        const auto stored = [this] { return f->rows(u"select zid, 资料类别 from zllb order by zid"_s); };
        const auto before = stored();
        // Counts any visible child of the viewport as an editor.
        const auto hasEditor = [](QAbstractItemView* view) {
            for (auto* ed : view->viewport()->findChildren<QWidget*>())
                if (ed->isVisible())
                    return true;
            return false;
        };
        const auto noEditor = [&] { return !hasEditor(g); };

        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(noEditor());
        // A second click on the current cell is the selected-click trigger for editing.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at); // a click on the current cell
        QVERIFY(noEditor());
        QTest::keyClick(g, Qt::Key_F2);
        QVERIFY(noEditor());
        carstest::typeText(g, u"改"_s);
        QVERIFY(noEditor());
        // Not even when asked from code, whatever the triggers.
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        g->edit(cell);
        QVERIFY(noEditor());
        QVERIFY(!g->model()->setData(cell, u"改过的类别"_s));

        QCOMPARE(cell.data().toString(), u"配件"_s);
        QCOMPARE(form->categories().state(), data::Query::Browse);
        QCOMPARE(stored(), before);
        QCOMPARE(f->messages(), 0);
        // The same key opens an editor on an entry.
        QTest::keyClick(form->entryGrid(), Qt::Key_F2);
        // F2 does open an editor in the entries grid, so the absence of an editor on categories is
        // not a key that never arrived.
        QVERIFY(hasEditor(form->entryGrid()));
    }

    void addingAnEntryGivesItTheCategory()
    {
        chooseCategory(u"配件"_s);
        form->addButton()->click();
        QCOMPARE(form->entries().state(), data::Query::Insert);
        QVERIFY(typeIntoEditor(u"脚垫"_s));
        form->saveButton()->click();
        // The new entry got 配件's zid and came last by rowid.
        QCOMPARE(entriesOf(partsZid), (QStringList { u"轮胎"_s, u"脚垫"_s }));
        QCOMPARE(form->entries().state(), data::Query::Browse);
        QCOMPARE(f->messages(), 0);
    }

    void anEmptyNewEntryIsNotStored()
    {
        form->addButton()->click();
        form->saveButton()->click();
        QCOMPARE(entriesOf(salesZid).size(), 2);
        // Saving an empty new row stores nothing and leaves the grid at its two entries.
        QCOMPARE(form->entries().rowCount(), 2);
        // Nor when the grid moves away from it.
        form->addButton()->click();
        auto* g = form->entryGrid();
        // Moving off the empty new row drops it: the count stays 2 and row 0 becomes current.
        g->setCurrentIndex(g->model()->index(0, 0));
        QCOMPARE(form->entries().rowCount(), 2);
        QCOMPARE(form->entries().currentRow(), 0);
        chooseCategory(u"配件"_s);
        form->addButton()->click();
        chooseCategory(u"业务员"_s);
        // 3 is the number of seeded entries, so neither empty row was stored when the category
        // changed.
        QCOMPARE(f->rows(u"select count(*) from zlmc"_s).value(0).value(0).toInt(), 3);
    }

    void movingStoresTheTyping()
    {
        // An edited entry is stored when the grid moves to another entry...
        auto* g = form->entryGrid();
        g->setCurrentIndex(g->model()->index(1, 0));
        form->editButton()->click();
        QVERIFY(typeIntoEditor(u"李四四"_s));
        // The move to row 0 commits the typed 李四四 in place of 李四.
        g->setCurrentIndex(g->model()->index(0, 0));
        QCOMPARE(entriesOf(salesZid), (QStringList { u"张三"_s, u"李四四"_s }));
        // ... and a new one when another category is chosen.
        form->addButton()->click();
        QVERIFY(typeIntoEditor(u"王五"_s));
        chooseCategory(u"配件"_s);
        QCOMPARE(entriesOf(salesZid), (QStringList { u"张三"_s, u"李四四"_s, u"王五"_s }));
        // The grid now shows 配件 with its single 轮胎.
        QCOMPARE(form->entries().rowCount(), 1);
    }

    void deletingAtOnceAndFromAnEmptyCategory()
    {
        auto* g = form->entryGrid();
        g->setCurrentIndex(g->model()->index(0, 0));
        form->deleteButton()->click();
        QCOMPARE(entriesOf(salesZid), QStringList { u"李四"_s });
        QCOMPARE(f->messages(), 0); // no question asked
        form->deleteButton()->click();
        QVERIFY(entriesOf(salesZid).isEmpty());
        // A third delete with 业务员 empty warns once and leaves 配件's entry alone.
        form->deleteButton()->click();
        QCOMPARE(f->messages(), 1);
        QCOMPARE(f->dlg.lastShown().icon, ui::Icon::Warning);
        QCOMPARE(entriesOf(partsZid), QStringList { u"轮胎"_s });
        // Through the pop-up menu as well.
        chooseCategory(u"配件"_s);
        form->contextMenu()->actions().at(2)->trigger();
        QVERIFY(entriesOf(partsZid).isEmpty());
    }

    void entriesReachTheDetailWindow()
    {
        // Cars keep the names they hold when an entry goes.
        const qint64 car
            = f->addCar({ { u"汽车状态"_s, u"在售"_s }, { u"业务员"_s, u"张三"_s }, { u"配件1"_s, u"轮胎"_s } });
        QVERIFY(f->listCars());
        cars::CarDetailWindow detail(*f->filter, f->app->brands(), f->app->optionLists(), f->app->photos());
        // Loaded explicitly, so the salesperson list is 张三 and 李四, count 2.
        detail.loadSalespersons();
        detail.showCar();
        QCOMPARE(detail.salespersonCombo()->count(), 2);
        QCOMPARE(detail.partCombos()[0]->count(), 1);

        chooseCategory(u"配件"_s);
        form->addButton()->click();
        QVERIFY(typeIntoEditor(u"座套"_s));
        form->saveButton()->click();
        chooseCategory(u"业务员"_s);
        form->addButton()->click();
        QVERIFY(typeIntoEditor(u"赵六"_s));
        form->saveButton()->click();
        auto* g = form->entryGrid();
        g->setCurrentIndex(g->model()->index(0, 0));
        // The list is now 张三, 李四, 赵六, and row 0 is 张三.
        form->deleteButton()->click(); // 张三 goes

        detail.closeButton()->click();
        detail.showCar();
        QCOMPARE(detail.partCombos()[0]->count(), 2); // parts: at the next showing
        QCOMPARE(detail.salespersonCombo()->count(), 2); // salespersons: only at the next start
        QCOMPARE(detail.salespersonCombo()->currentText(), u"张三"_s);
        detail.loadSalespersons();
        // Reloaded, the list is 李四 and 赵六, yet the car's stored 张三 stays shown and stored.
        QCOMPARE(detail.salespersonCombo()->count(), 2);
        QCOMPARE(detail.salespersonCombo()->itemText(1), u"赵六"_s);
        QCOMPARE(detail.salespersonCombo()->currentText(), u"张三"_s);
        QCOMPARE(f->stored(car, u"业务员"_s).toString(), u"张三"_s);
    }

    void theWindowClosesAndReopensWithItsRows()
    {
        chooseCategory(u"配件"_s);
        form->closeButton()->click();
        QVERIFY(!form->isVisible());
        form->show();
        // Closing and showing again keeps the current category and its entries.
        QCOMPARE(form->categories().value(u"资料类别"_s).toString(), u"配件"_s);
        QCOMPARE(form->entries().rowCount(), 1);
    }
};

QTEST_MAIN(TestOptionListsDialog)
#include "test_optionlists.moc"
