// The dataset on both engines: statements with bound values, walking the rows,
// storing new and changed rows and what another program sees of them, master and
// detail, and the order and matching of Chinese text.
#include "data/schema.h"
#include "support/enginefixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using data::Query;

// Each test runs once per engine row. db is set up by init for the current row and released by
// cleanup, so every test starts over. autoNumbersAreNeverReused, for example, relies on cust_sp
// starting empty.
class TestQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EngineDatabase> db;
    // The connection belongs to db, so this pointer is valid only between init and cleanup.
    data::Connection* cnn() { return &db->connection(); }
    // Reads through the fixture rather than through a Query, so a check sees what was actually
    // stored, not the dataset's buffer. Columns come joined by '|' and rows by line breaks, as in
    // "0|美系".
    QString look(const QString& sql) { return db->look(sql); }

    // Adds brand keys 1, 2, 5 and 7. '路虎''揽胜' is SQL's doubled quote and stores 路虎'揽胜. Appends
    // later expect the auto number 8, one past the highest key.
    void addBrands()
    {
        QVERIFY(db->exec(u"insert into cust (psid, FatherId, 客户名称) values (1, 0, '德系'), (2, 1, '大众'), "
                         "(7, 0, '丰田'), (5, 2, '路虎''揽胜')"_s));
    }
    // Adds cars 1 to 4. Car 3's date carries a time and car 4's is Null, which is what the LIKE
    // test on dates relies on.
    void addCars()
    {
        QVERIFY(db->exec(
            u"insert into cust_sp (id, 汽车状态, 客户名称, 名称, 购车日期) values "
            "(1, '已卖出', '大众', '宝马525Li', '2012-01-03'), (2, '在售', '大众', '奥迪A4L', '2013-05-18'), "
            "(3, '已卖出', '丰田', '大众迈腾', '2011-07-15 09:30:00'), (4, '在售', '丰田', '丰田汉兰达', NULL)"_s));
    }

private slots:
    // One data row per engine makes Qt run every test in the class on each engine.
    void initTestCase_data() { testing::addEngineRows(); }
    void init() { ENGINE_DATABASE_FOR_ROW(db); }
    void cleanup() { db.reset(); }

    void twoLineStatementsJoinWithLineBreaks()
    {
        addBrands();
        Query q(cnn());
        q.setSql({ u"select * from cust"_s, u"where psid=7"_s });
        QVERIFY(q.open());
        // Each line is joined with CR LF, and the last line gets one too.
        QCOMPARE(q.statementText(), u"select * from cust\r\nwhere psid=7\r\n"_s);
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.value(u"客户名称"_s).toString(), u"丰田"_s);

        q.setSql({ u"select * from cust"_s, u"where psid=:psid"_s });
        q.setParam(u"psid"_s, 7);
        QVERIFY(q.open());
        QCOMPARE(q.value(u"PsId"_s).toLongLong(), 7); // column names without regard to case
    }

    // Both values reach the engine only as bound parameters. The embedded quote matches the one
    // stored brand, and "x' or '1'='1" matches no row at all.
    void valuesAreBoundNeverSpliced()
    {
        addBrands();
        Query q(cnn());
        q.setSql({ u"select * from cust"_s, u"where 客户名称=:brand"_s });
        q.setParam(u"brand"_s, u"路虎'揽胜"_s);
        QVERIFY(q.open());
        QCOMPARE(q.rowCount(), 1);
        q.setParam(u"brand"_s, u"x' or '1'='1"_s);
        // reopen runs the same statement again with the parameter's new value.
        QVERIFY(q.reopen());
        QCOMPARE(q.rowCount(), 0);
    }

    void settingLinesClosesTheQuery()
    {
        addBrands();
        Query q(cnn());
        q.setSql({ u"select * from cust"_s });
        QVERIFY(q.open());
        QCOMPARE(q.rowCount(), 4);
        // addLine closes the query, so rowCount reads 0 until it is opened again. The reopened
        // query finds the two brands with FatherId 0, 德系 and 丰田.
        q.addLine(u"where FatherId=0"_s);
        QVERIFY(!q.isOpen());
        QCOMPARE(q.rowCount(), 0);
        QVERIFY(q.open());
        QCOMPARE(q.rowCount(), 2);
    }

    void walkingTheResult()
    {
        addBrands();
        Query q(cnn());
        q.setSql({ u"select * from cust order by psid"_s });
        QVERIFY(q.open());
        QList<qint64> seen;
        // eof turns true only after next has moved past the last row, so the loop reads all four
        // rows.
        for (q.first(); !q.eof(); q.next())
            seen << q.value(u"psid"_s).toLongLong();
        QCOMPARE(seen, (QList<qint64> { 1, 2, 5, 7 }));
        QVERIFY(q.last());
        // Moving past either end returns false and leaves the current row where it was: index 3 at
        // the end, index 0 at the start.
        QVERIFY(!q.next());
        QCOMPARE(q.currentRow(), 3);
        QVERIFY(q.first());
        QVERIFY(!q.prior());
        QCOMPARE(q.currentRow(), 0);
    }

    // A new row stays in Insert with a Null key until post stores it. Post then returns to Browse
    // with the key the engine gave it.
    void appendPostGivesTheAutoNumberAtOnce()
    {
        addBrands();
        Query q(cnn());
        q.setSql({ u"select * from cust"_s, u"where FatherId=:f"_s });
        q.setParam(u"f"_s, 0);
        QVERIFY(q.open());
        QVERIFY(q.append());
        QCOMPARE(q.state(), Query::Insert);
        QVERIFY(q.value(u"psid"_s).isNull()); // no key before it is stored
        QVERIFY(q.setValue(u"FatherId"_s, 0));
        QVERIFY(q.setValue(u"客户名称"_s, u"美系"_s));
        QVERIFY(q.post());
        QCOMPARE(q.state(), Query::Browse);
        QCOMPARE(q.value(u"psid"_s).toLongLong(), 8);
        QCOMPARE(look(u"select FatherId, 客户名称 from cust where psid=8"_s), u"0|美系"_s);
    }

    // Keys 1 and 2 are given, then 2 is deleted. The highest remaining key plus one would be 2, so
    // getting 3 shows numbering continues past deleted keys.
    void autoNumbersAreNeverReused()
    {
        QVERIFY(db->exec(u"insert into cust_sp (名称) values ('a'), ('b')"_s));
        QVERIFY(db->exec(u"delete from cust_sp where id=2"_s));
        Query q(cnn());
        q.setSql({ u"select * from cust_sp"_s });
        QVERIFY(q.open());
        QVERIFY(q.append());
        QVERIFY(q.setValue(u"名称"_s, u"c"_s));
        QVERIFY(q.save());
        QCOMPARE(q.value(u"id"_s).toLongLong(), 3);
    }

    // The other program changes 车主名称 after the dataset has read row 2. Only 名称 was typed, so only
    // 名称 may be written.
    void editWritesOnlyChangedColumns()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp"_s, u"where id=:id"_s });
        q.setParam(u"id"_s, 2);
        QVERIFY(q.open());
        // Another program changes another column meanwhile.
        QVERIFY(db->otherExec(u"update cust_sp set 车主名称='王五' where id=2"_s));
        QVERIFY(q.setValue(u"名称"_s, u"奥迪A6L"_s));
        QCOMPARE(q.state(), Query::Edit);
        if (db->onServer()) {
            // Another seat changed the row since it was read: refused, the typed value
            // kept; once the row is read again the edit goes over the other seat's.
            QVERIFY(!q.save());
            QCOMPARE(q.lastErrorKind(), data::ErrorKind::Conflict);
            QCOMPARE(q.lastError(), u"该资料已被其他用户修改，请刷新后再改。"_s);
            QCOMPARE(q.value(u"名称"_s).toString(), u"奥迪A6L"_s);
            QVERIFY(q.refreshRow());
            QVERIFY(q.setValue(u"名称"_s, u"奥迪A6L"_s));
        }
        // The stored row has the typed 名称 together with the other program's 车主名称, which shows the
        // dataset did not write back its stale copy of 车主名称.
        QVERIFY2(q.save(), qPrintable(q.lastError()));
        QCOMPARE(look(u"select 名称, 车主名称 from cust_sp where id=2"_s), u"奥迪A6L|王五"_s);
        QCOMPARE(q.value(u"车主名称"_s).toString(), u"王五"_s); // save reads the row again
    }

    void saveWithNothingPendingIsHarmless()
    {
        addCars();
        Query q(cnn());
        // save on a closed query has nothing to store and returns true.
        QVERIFY(q.save()); // closed
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        const QString before = look(u"select * from cust_sp order by id"_s);
        QVERIFY(q.save());
        QVERIFY(q.save());
        QCOMPARE(q.state(), Query::Browse);
        // Two saves with no pending change leave the table exactly as it was.
        QCOMPARE(look(u"select * from cust_sp order by id"_s), before);
    }

    void movingStoresPendingChanges()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        // setValue on a browsed row starts an edit. moveTo then stores that edit before it leaves
        // the row.
        QVERIFY(q.setValue(u"汽车备注"_s, u"九成新"_s));
        QVERIFY(q.moveTo(1));
        QCOMPARE(q.state(), Query::Browse);
        QCOMPARE(look(u"select 汽车备注 from cust_sp where id=1"_s), u"九成新"_s);
    }

    void aFailedStoreKeepsTheRowAndItsChanges()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QSignalSpy errors(&q, &Query::error);
        // 名称 holds at most 100 characters, so 101 is refused when the row is stored, not when it
        // is typed.
        QVERIFY(q.setValue(u"名称"_s, QString(101, u'车')));
        QVERIFY(q.setValue(u"购车价格"_s, u"12000"_s));
        // The move fails because storing failed. The dataset stays on row 0 in Edit, emits error
        // once, and keeps both typed values.
        QVERIFY(!q.moveTo(1));
        QCOMPARE(q.currentRow(), 0);
        QCOMPARE(q.state(), Query::Edit);
        QVERIFY(q.lastError().contains(u"名称"_s));
        QVERIFY(q.lastError().contains(u"100"_s));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(q.value(u"名称"_s).toString(), QString(101, u'车'));
        // The valid price was not stored either, so the whole row is stored or none of it is.
        QCOMPARE(look(u"select 名称, 购车价格 from cust_sp where id=1"_s), u"宝马525Li|"_s);
        // Exactly the limit is fine.
        QVERIFY(q.setValue(u"名称"_s, QString(100, u'车')));
        QVERIFY(q.post());
    }

    void valuesAreCheckedAndConvertedForTheirColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        // An empty expected value means Null.
        QTest::addColumn<QString>("stored"); // as another program reads it; "!" = refused, the stored value stays
        // Surrounding blanks are dropped, and the number is stored as a real, so another program
        // reads 152000.0.
        QTest::newRow("number") << u"购车价格"_s << u" 152000 "_s << u"152000.0"_s;
        QTest::newRow("number empty is Null") << u"购车价格"_s << u""_s << u""_s;
        QTest::newRow("number blank is Null") << u"购车价格"_s << u"  "_s << u""_s;
        QTest::newRow("number refused") << u"购车价格"_s << u"十万"_s << u"!"_s;
        // A date typed with slashes and single-digit parts is stored as yyyy-MM-dd.
        QTest::newRow("date typed with slashes") << u"购车日期"_s << u"2024/3/5"_s << u"2024-03-05"_s;
        QTest::newRow("date empty is Null") << u"购车日期"_s << u""_s << u""_s;
        // Month 13 makes no date, so the value is refused rather than stored as text.
        QTest::newRow("date refused") << u"购车日期"_s << u"2024-13-01"_s << u"!"_s;
        QTest::newRow("text kept as typed")
            << u"汽车备注"_s << u"外观\"九成新\",内饰\t一般\r\n第二行"_s << u"外观\"九成新\",内饰\t一般\r\n第二行"_s;
        // The limit counts characters, not bytes: 50 Chinese characters fit, and 51 are refused.
        QTest::newRow("text 50 Chinese characters") << u"车主手机"_s << QString(50, u'一') << QString(50, u'一');
        QTest::newRow("text too long") << u"车主手机"_s << QString(51, u'一') << u"!"_s;
    }
    void valuesAreCheckedAndConvertedForTheirColumn()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        addCars();
        // Every column starts with a value, so that a Null stored or a value kept shows.
        QVERIFY(db->exec(u"update cust_sp set 购车价格=90000, 汽车备注='旧备注', 车主手机='旧号码' where id=1"_s));
        const QString sql = u"select \"%1\" from cust_sp where id=1"_s.arg(column);
        const QString before = look(sql);
        // The starting value must not be empty, so that a Null stored or a value kept can be told
        // apart.
        QVERIFY(!before.isEmpty());
        Query q(cnn());
        q.setSql({ u"select * from cust_sp where id=1"_s });
        QVERIFY(q.open());
        // setValue takes any text; checking and converting happen in post.
        QVERIFY(q.setValue(column, typed));
        const bool ok = q.post();
        const QString now = look(sql);
        if (stored == u"!"_s) {
            QVERIFY(!ok);
            QVERIFY2(q.lastError().contains(column), qPrintable(q.lastError()));
            QCOMPARE(q.state(), Query::Edit);
            // A refused value stays in the buffer as typed, and the state stays Edit, so the user
            // can mend it.
            QCOMPARE(q.value(column).toString(), typed); // kept for the user to mend
            QCOMPARE(now, before);
        } else {
            QVERIFY2(ok, qPrintable(q.lastError()));
            QCOMPARE(now, stored);
        }
    }

    void installingAStatementDropsPendingChanges()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QVERIFY(q.append());
        QVERIFY(q.setValue(u"名称"_s, u"新车"_s));
        // Moving stores the new car, so the later setSql and open find 5 rows.
        QVERIFY(q.moveTo(0)); // stores the new car
        QVERIFY(q.setValue(u"名称"_s, u"改名"_s));
        // Installing a statement drops the pending rename, so row 0 still reads 宝马525Li.
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QCOMPARE(q.rowCount(), 5);
        QCOMPARE(q.value(u"名称"_s).toString(), u"宝马525Li"_s);
    }

    void deletingANewRowOnlyDiscardsIt()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QVERIFY(q.moveTo(2));
        QVERIFY(q.append());
        // The appended row counts in rowCount before it is stored.
        QCOMPARE(q.rowCount(), 5);
        // remove on a row that was never stored only discards it. The table keeps its 4 cars.
        QVERIFY(q.remove());
        QCOMPARE(q.rowCount(), 4);
        QCOMPARE(q.state(), Query::Browse);
        QCOMPARE(look(u"select count(*) from cust_sp"_s), u"4"_s);
    }

    void aNewRowLeftEmptyIsDroppedOnMoving()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QVERIFY(q.append());
        // A new row with nothing put in is dropped on moving instead of being stored as an empty
        // car.
        QVERIFY(q.moveTo(0));
        QCOMPARE(q.rowCount(), 4);
        QVERIFY(q.last());
        QVERIFY(q.append());
        QVERIFY(!q.next()); // at the end: leaves the new row all the same
        QCOMPARE(q.state(), Query::Browse);
        QCOMPARE(q.rowCount(), 4);
        QCOMPARE(look(u"select count(*) from cust_sp"_s), u"4"_s);
        // Storing it outright drops it the same way.
        QVERIFY(q.append());
        // post succeeds but stores nothing, and rowCount goes back to 4.
        QVERIFY(q.post());
        QCOMPARE(q.rowCount(), 4);
        QCOMPARE(look(u"select count(*) from cust_sp"_s), u"4"_s);
    }

    void deleteRemovesTheRowAndStandsOnTheNeighbour()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QVERIFY(q.moveTo(1));
        // After deleting the row at index 1 (id 2), the dataset stands on the next row, id 3.
        QVERIFY(q.remove());
        QCOMPARE(q.value(u"id"_s).toLongLong(), 3);
        QVERIFY(q.last());
        // With no next row, deleting the last car (id 4) leaves the dataset on the one before it,
        // id 3 again.
        QVERIFY(q.remove());
        QCOMPARE(q.value(u"id"_s).toLongLong(), 3);
        QCOMPARE(db->rows(u"select id from cust_sp order by id"_s).join(u','), u"1,3"_s);

        Query empty(cnn());
        empty.setSql({ u"select * from qctp"_s });
        QVERIFY(empty.open());
        // remove on an empty result fails and leaves an error message.
        QVERIFY(!empty.remove());
        QVERIFY(!empty.lastError().isEmpty());
    }

    void editingAnEmptyResultAddsARow()
    {
        Query q(cnn());
        q.setSql({ u"select bk_time,bk_path from bktime"_s });
        QVERIFY(q.open());
        // edit on a result with no rows turns into an append, so the state is Insert.
        QVERIFY(q.edit());
        QCOMPARE(q.state(), Query::Insert);
        QVERIFY(q.setValue(u"bk_time"_s, u"2026-12-13 10:00:00"_s));
        QVERIFY(q.setValue(u"bk_path"_s, u"/x/数据备份/20261213"_s));
        QVERIFY(q.save());
        // A query of some columns of a one-row table is edited in place.
        QVERIFY(q.reopen());
        QVERIFY(q.edit());
        QCOMPARE(q.state(), Query::Edit);
        QVERIFY(q.setValue(u"bk_time"_s, u"2026-12-14 10:00:00"_s));
        QVERIFY(q.save());
        // One row with the later time shows that the second save updated the row instead of adding
        // another.
        QCOMPARE(look(u"select count(*), max(bk_time) from bktime"_s), u"1|2026-12-14 10:00:00"_s);
    }

    void readOnlyStatementsRefuseToStore()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select distinct 客户名称 from cust_sp order by 客户名称"_s });
        QVERIFY(q.open());
        // A DISTINCT result maps to no single stored row, so it is not writable.
        QVERIFY(!q.isWritable());
        // The typed value is accepted into the buffer; only post refuses it.
        QVERIFY(q.setValue(u"客户名称"_s, u"x"_s));
        QVERIFY(!q.post());
    }

    void masterDetail()
    {
        addCars();
        QVERIFY(db->exec(u"insert into qctp (id, 图片) values (1, %1), (1, %2), (3, %3)"_s.arg(
            db->bytesLiteral("\x01"), db->bytesLiteral("\x02"), db->bytesLiteral("\x03"))));
        Query cars(cnn());
        cars.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(cars.open());
        Query photos(cnn());
        photos.setSql({ u"select * from qctp where id=:id "_s });
        photos.setMaster(&cars);
        // The detail's :id takes the master's id on its current row. Car 1 has two photos.
        QVERIFY(photos.open());
        QCOMPARE(photos.rowCount(), 2);

        QVERIFY(cars.moveTo(1)); // car 2 has none
        QCOMPARE(photos.rowCount(), 0);
        // The master's value counts, not the detail's own parameter of that name.
        Query withParam(cnn());
        withParam.setSql({ u"select * from qctp where id=:id "_s });
        withParam.setParam(u"id"_s, 1);
        withParam.setMaster(&cars);
        QVERIFY(withParam.open());
        // The master's car 2 has no photos, so the detail's own :id of 1 is ignored and no rows
        // come back.
        QCOMPARE(withParam.rowCount(), 0);
        QVERIFY(cars.moveTo(2));
        // Moving the master reopens the detail: car 3 has the one photo with byte 0x03.
        QCOMPARE(photos.rowCount(), 1);
        QCOMPARE(photos.value(u"图片"_s).toByteArray(), QByteArray("\x03", 1));

        // An appended detail row carries the master's key.
        QVERIFY(photos.append());
        // The appended detail row gets id 3, the master's current key.
        QCOMPARE(photos.value(u"id"_s).toLongLong(), 3);
        QVERIFY(photos.setValue(u"图片"_s, QByteArray("\x00\xff", 2)));
        QVERIFY(photos.post());
        QCOMPARE(look(u"select count(*) from qctp where id=3"_s), u"2"_s);

        // A new master row has no key yet: no photos; storing it gives one.
        QVERIFY(cars.append());
        QCOMPARE(photos.rowCount(), 0);
        QVERIFY(cars.setValue(u"名称"_s, u"新车"_s));
        QVERIFY(cars.post());
        // Storing the master keeps the detail open, and it is re-read for the new key.
        QVERIFY(photos.isOpen());
        QCOMPARE(photos.rowCount(), 0);
        QVERIFY(photos.append());
        QCOMPARE(photos.value(u"id"_s).toLongLong(), cars.value(u"id"_s).toLongLong());
        // cancel drops the unstored detail row.
        photos.cancel();

        // Master closed: the detail shows nothing.
        cars.close();
        QCOMPARE(photos.rowCount(), 0);
    }

    void detailPendingChangesAreStoredWhenTheMasterMoves()
    {
        // Row 0 of zllb has zid 1, as the final check shows. That row was there before, and this
        // insert adds zid 3.
        QVERIFY(db->exec(u"insert into zllb (zid, 资料类别) values (3, '其它')"_s));
        Query cats(cnn());
        cats.setSql({ u"select * from zllb order by zid"_s });
        QVERIFY(cats.open());
        Query entries(cnn());
        entries.setSql({ u"select * from zlmc where zid=:zid"_s });
        entries.setMaster(&cats);
        QVERIFY(entries.open());
        QVERIFY(entries.append());
        QVERIFY(entries.setValue(u"名称"_s, u"张伟"_s));
        // Moving the master first stores the pending detail row, with zid 1 taken from the
        // master's row it was appended under.
        QVERIFY(cats.moveTo(1));
        QCOMPARE(look(u"select zid, 名称 from zlmc"_s), u"1|张伟"_s);
    }

    void chineseTextSortsByPinyin()
    {
        addCars();
        Query q(cnn());
        // Descending pinyin puts 在售 (zai) before 已卖出 (yi).
        q.setSql({ u"select * from cust_sp"_s, u"order by 汽车状态 desc"_s });
        QVERIFY(q.open());
        // value(row, column) reads any row without moving the dataset.
        QCOMPARE(q.value(0, u"汽车状态"_s).toString(), u"在售"_s);
        QCOMPARE(q.value(3, u"汽车状态"_s).toString(), u"已卖出"_s);
        q.setSql({ u"select * from cust_sp order by 名称"_s });
        QVERIFY(q.open());
        QStringList names;
        for (q.first(); !q.eof(); q.next())
            names << q.value(u"名称"_s).toString();
        // ao < bao < da < feng
        QCOMPARE(names, (QStringList { u"奥迪A4L"_s, u"宝马525Li"_s, u"大众迈腾"_s, u"丰田汉兰达"_s }));
        // Equality stays exact for Chinese text and ignores case for Latin letters, like the original engine.
        for (const auto& [name, found] : { std::pair { u"宝马525LI"_s, 1 }, { u"宝马525li"_s, 1 }, { u"宝马"_s, 0 },
                 { u"寶馬525Li"_s, 0 }, { u"宝马５２５Li"_s, 0 } }) {
            Query same(cnn());
            same.setSql(
                { u"select count(*) from cust_sp where "_s + cnn()->engine().textEquals(u"名称"_s, u":name"_s) });
            same.setParam(u"name"_s, name);
            QVERIFY(same.open());
            QCOMPARE(same.value(0, 0).toInt(), found);
        }
    }

    void likeMatchesDatesAsShownText()
    {
        addCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp"_s, u"where (购车日期 like :bought)"_s });
        // Dates are matched as their shown text, so %2011-07% finds car 3 even though its value
        // carries a time.
        q.setParam(u"bought"_s, u"%2011-07%"_s);
        QVERIFY(q.open());
        QCOMPARE(q.rowCount(), 1);
        QCOMPARE(q.value(u"id"_s).toLongLong(), 3);
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "test_query.moc"
