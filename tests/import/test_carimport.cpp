// Storing a previewed sheet: the safety copy, one transaction, refused rows never
// stored and written beside the source, new brands under the day's import brand,
// and a failure that leaves the database as it was; on the file and on the server.
#include "import/carimport.h"
#include "importfixture.h"
#include "support/enginefixture.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCarImport : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EngineDatabase> db;
    std::unique_ptr<QTemporaryDir> sources;
    QString source;
    const QDateTime now { QDate(2026, 12, 12), QTime(10, 30, 0) };

    QString sql(const QString& statement) { return db->look(statement); }
    QString programFolder() { return db->app().programFolder(); }

    sheetimport::ImportSummary importFixture()
    {
        const auto read = sheetimport::readSheet(source, {});
        if (!read.ok)
            qFatal("fixture unreadable");
        const sheetimport::RowConverter conv(read.sheet.titles, testing::tableFields(read.sheet.titles));
        const auto preview = sheetimport::convertAll(read.sheet, conv);
        return sheetimport::importCars(db->connection(), read.sheet, conv, preview, { source, programFolder(), now });
    }

private slots:
    void initTestCase_data() { testing::addEngineRows(); }
    void init()
    {
        ENGINE_DATABASE_FOR_ROW(db);
        QVERIFY(db->exec(u"insert into cust (FatherId, 客户名称) values (0, '丰田')"_s));
        QVERIFY(db->exec(u"insert into cust_sp (汽车状态, 客户名称, 名称) values ('在售', '丰田', '旧车')"_s));
        sources = std::make_unique<QTemporaryDir>();
        source = sources->filePath(u"库存.csv"_s);
        QVERIFY(QFile::copy(testing::importFixture(u"stock-utf8.csv"_s), source));
    }
    void cleanup()
    {
        db.reset();
        sources.reset();
    }

    void storesTheReadableRowsAsTheyRead()
    {
        const auto s = importFixture();
        QVERIFY2(s.ok, qPrintable(s.error));
        QCOMPARE(s.imported, 3);
        QCOMPARE(s.skipped, 1);
        QCOMPARE(s.refused, 1);
        QCOMPARE(
            sql(u"select 客户名称, 名称, 购车日期, 购车价格, 车主名称, coalesce(客户名称1, '-'), 卖出日期, 卖出价格, "
                "过户费用, 其它总费用, 利润, 汽车状态, 汽车备注 from cust_sp where id > 1 order by id"_s),
            u"丰田|卡罗拉 1.2T|2024-03-05|12000.0|张三|-||||0.0|-12000.0|在售|车况好, 无事故\n"
            "大众|朗逸|2024-03-06|12000.0|李四|王五|2024-04-01|13500.0|300.0|300.0|1200.0|已卖出|\n"
            "本田|飞度|2024-03-07|8000.0|赵六|孙七|2024-04-18|9000.0||0.0|1000.0|已卖出|多行\n备注"_s);
    }

    // The refused row stays out of the database and goes, with its reasons and the
    // sheet's own cells, to a CSV with a BOM beside the source.
    void refusedRowsAreReportedNotStored()
    {
        const auto s = importFixture();
        QVERIFY(s.ok);
        QCOMPARE(sql(u"select count(*) from cust_sp where 名称 = '雷凌'"_s), u"0"_s);
        QCOMPARE(s.refusedFile, sources->filePath(u"库存-未导入-20261212-103000.csv"_s));
        QFile f(s.refusedFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(bytes.mid(3)),
            u"行号,原因,品牌,车型,收车日期,收车价（元）,原车主,买家,售价,卖出日期,过户费,备注,车身颜色\r\n"
            "7,收车日期：“明天”不是有效的日期；收车价（元）：“abc”不是有效的金额,丰田,雷凌,明天,abc,周八,,,,,,\r\n"_s);
        QVERIFY(s.text().contains(QDir::toNativeSeparators(s.refusedFile)));
    }

    // 丰田 is there already; 大众 and 本田 are made under one brand for the day,
    // which a second import that day takes again.
    void newBrandsGoUnderTheDaysImportBrand()
    {
        QVERIFY(importFixture().ok);
        const QString tree = u"select b.客户名称 || '<' || coalesce(p.客户名称, '') from cust b "
                             "left join cust p on p.psid = b.FatherId order by b.psid"_s;
        QCOMPARE(sql(tree), u"丰田<\n导入 2026-12-12<\n大众<导入 2026-12-12\n本田<导入 2026-12-12"_s);
        QVERIFY(db->exec(u"delete from cust where 客户名称 in ('大众', '本田')"_s));
        const auto again = importFixture();
        QVERIFY(again.ok);
        QCOMPARE(again.newBrands, (QStringList { u"大众"_s, u"本田"_s }));
        QCOMPARE(sql(tree), u"丰田<\n导入 2026-12-12<\n大众<导入 2026-12-12\n本田<导入 2026-12-12"_s);
        QCOMPARE(sql(u"select count(*) from cust_sp"_s), u"7"_s);
    }

    void safetyCopyHoldsTheDataBefore()
    {
        const auto s = importFixture();
        QVERIFY(s.ok);
        QCOMPARE(s.safetyCopy, QDir::cleanPath(programFolder() + u"数据备份/导入前-20261212-103000"_s));
        const QString copy = s.safetyCopy + u"/trfp.mdb"_s;
        QCOMPARE(testing::sqlite3Tool(copy, u"select group_concat(名称) from cust_sp"_s), u"旧车"_s);
        QCOMPARE(testing::sqlite3Tool(copy, u"select count(*) from cust"_s), u"1"_s);
        QCOMPARE(sql(u"select count(*) from cust_sp"_s), u"4"_s);
    }

    // A statement failing half-way (here the third car) undoes every car and brand
    // already stored; no refused-rows file is written for an import that did not happen.
    void aFailureLeavesTheDatabaseAsItWas()
    {
        if (db->onServer())
            QVERIFY(db->exec(u"create function refuse() returns trigger language plpgsql as "
                             "'begin raise exception ''disk on fire''; end'"_s)
                && db->exec(u"create trigger refuse before insert on cust_sp for each row "
                            "when (new.名称 = '飞度') execute function refuse()"_s));
        else
            QVERIFY(db->exec(u"create temp trigger refuse before insert on main.cust_sp when new.名称 = '飞度' "
                             "begin select raise(abort, 'disk on fire'); end"_s));
        const QString before = sql(u"select * from cust_sp order by id"_s) + sql(u"select * from cust order by psid"_s);
        const auto s = importFixture();
        QVERIFY(!s.ok);
        QVERIFY2(!s.error.isEmpty(), qPrintable(s.text()));
        QCOMPARE(s.imported, 0);
        QVERIFY(s.text().contains(u"数据库没有改动"_s));
        QCOMPARE(sql(u"select * from cust_sp order by id"_s) + sql(u"select * from cust order by psid"_s), before);
        QVERIFY(!QFileInfo::exists(sources->filePath(u"库存-未导入-20261212-103000.csv"_s)));
        QVERIFY(!db->connection().engine().inTransaction());
    }

    void nothingToImportTouchesNothing()
    {
        testing::writeBytes(source, u"品牌,车型\n,\n"_s.toUtf8());
        const auto s = importFixture();
        QVERIFY(!s.ok);
        QVERIFY(!QFileInfo::exists(programFolder() + u"数据备份"_s));
        QCOMPARE(sql(u"select count(*) from cust_sp"_s), u"1"_s);
    }
};

QTEST_GUILESS_MAIN(TestCarImport)
#include "test_carimport.moc"
