// Files of an older layout: opened at start or restored from a backup, they get what
// the later layouts add with every row as it was; a newer layout is refused untouched.
#include "data/appdata.h"
#include "data/connection.h"
#include "data/schema.h"
#include "support/firstlayout.h"
#include "support/tempfolder.h"

#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;
using data::Connection;

namespace {

// Rows of the first layout's columns in every table, one line a row, Null and bytes
// told apart from text: what must come through an upgrade unchanged.
QString firstLayoutContent(const QString& db, const QStringList& tables = {})
{
    QStringList all;
    for (const auto& [table, columns] : testing::firstLayoutColumns()) {
        if (!tables.isEmpty() && !tables.contains(table))
            continue;
        QStringList cells;
        for (const QString& c : columns)
            cells << u"quote(\"%1\")"_s.arg(c);
        all << table + u":\n"_s
                + testing::sqlite3Tool(
                    db, u"select %1 from \"%2\" order by rowid"_s.arg(cells.join(u" || '|' || "_s), table));
    }
    return all.join(u'\n');
}

// The columns later layouts add, with the number of rows where they are not Null.
QStringList laterColumnsFilled(const QString& db)
{
    QStringList out;
    for (const auto& step : data::layoutSteps())
        for (const auto& [table, column] : step.columns)
            out << table + u'.' + column.name + u'='
                    + testing::sqlite3Tool(
                        db, u"select count(*) from \"%1\" where \"%2\" is not null"_s.arg(table, column.name));
    return out;
}

QStringList nothingFilled()
{
    QStringList out;
    for (const auto& step : data::layoutSteps())
        for (const auto& [table, column] : step.columns)
            out << table + u'.' + column.name + u"=0"_s;
    return out;
}

// Rows of every table of the first layout, with the values that could go wrong:
// Null beside empty text, long Chinese text, money, dates, pictures.
QStringList someRows()
{
    return {
        u"INSERT INTO cust_sp (汽车状态, 名称, 购车日期, 购车价格, 车主名称, 汽车备注, 售价, 图片, 客户名称1)"
        u" VALUES ('在售', '大众 帕萨特 2019款', '2023-05-02', 125000.5, '张三', '', 1234567, x'00FF10', NULL)"_s,
        u"INSERT INTO cust_sp (汽车状态, 名称, 卖出日期, 卖出价格, 客户欠款, 利润, 汽车备注)"
        u" VALUES ('已卖出', '丰田 卡罗拉', '2024-01-15 10:30:00', 88000, 2000, 6000.25, '一二三四五六七八九十')"_s,
        u"INSERT INTO cust (FatherId, 客户名称, 欠款金额, 备注) VALUES (0, '国产', 50000, NULL)"_s,
        u"INSERT INTO qctp (id, 图片) VALUES (1, x'89504E470D0A1A0A')"_s,
        u"INSERT INTO usertable (用户, 密码, 职务, 权限) VALUES ('小李', NULL, '销售', '操作')"_s,
        u"INSERT INTO zllb (zid, 资料类别) VALUES (7, '自定类别')"_s,
        u"INSERT INTO zlmc (zid, 名称) VALUES (1, '王五'), (2, '脚垫')"_s,
        u"INSERT INTO 销货单位 (中文名称, 中文简称, 经营范围, 是否按客户) VALUES ('诚信车行', '诚信', '二手车', 1)"_s,
        u"INSERT INTO bktime (bk_time, bk_path) VALUES ('2024-01-01 08:00:00', 'D:\\备份')"_s,
    };
}

QString tableColumns(const QString& db, const QString& table)
{
    return testing::sqlite3Tool(db, u"select group_concat(name, ',') from pragma_table_info('%1')"_s.arg(table));
}

// Every table but zllb, which gets the new category (checked on its own).
const QStringList kButOptionCategories { u"cust_sp"_s, u"cust"_s, u"qctp"_s, u"usertable"_s, u"zlmc"_s, u"销货单位"_s,
    u"bktime"_s };

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    // The chain itself: numbered without gaps up to the newest, and the newest tables
    // are the first layout's plus every step's, in that order.
    void theStepsLeadToTheNewestLayout()
    {
        const auto& steps = data::layoutSteps();
        for (int i = 0; i < steps.size(); ++i)
            QCOMPARE(steps[i].to, data::kFirstLayout + i + 1);
        QCOMPARE(data::kFirstLayout + int(steps.size()), data::kSchemaVersion);
        const auto first = data::tablesAt(data::kFirstLayout);
        const auto frozen = testing::firstLayoutTables();
        QCOMPARE(first.size(), frozen.size());
        for (int t = 0; t < first.size(); ++t) {
            QStringList a, b;
            for (const auto& c : first[t].columns)
                a << c.name;
            for (const auto& c : frozen[t].columns)
                b << c.name;
            QCOMPARE(a, b);
        }
        QVERIFY(!data::inLayout(1, u"cust_sp"_s, u"车架号"_s));
        QVERIFY(data::inLayout(2, u"cust_sp"_s, u"车架号"_s));
        QVERIFY(data::inLayout(1, u"cust_sp"_s, u"名称"_s));
    }

    // A file of today's first layout, holding rows, opened at start: every row as it
    // was, the new columns empty and in a new file's order, the new option category
    // there once, and the next start finds nothing to do.
    void aFirstLayoutFileOpensWithItsRowsUnchanged_data()
    {
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QString>("categories");
        QTest::newRow("the first rows only") << QStringList() << u"1|业务员\n2|配件\n3|车身颜色"_s;
        QTest::newRow("rows in every table") << someRows() << u"1|业务员\n2|配件\n3|车身颜色\n7|自定类别"_s;
        // Someone made the category by hand already: it is not made twice.
        QTest::newRow("the category already there")
            << QStringList { u"INSERT INTO zllb (zid, 资料类别) VALUES (3, '车身颜色')"_s }
            << u"1|业务员\n2|配件\n3|车身颜色"_s;
        // Written before the layout was numbered: user_version 0 is the first layout.
        QTest::newRow("no layout number")
            << QStringList { u"PRAGMA user_version = 0"_s } << u"1|业务员\n2|配件\n3|车身颜色"_s;
    }
    void aFirstLayoutFileOpensWithItsRowsUnchanged()
    {
        QFETCH(QStringList, more);
        QFETCH(QString, categories);
        QTemporaryDir dir;
        const QString db = dir.filePath(Connection::fileName());
        testing::makeFirstLayoutFile(db, more);
        if (more.contains(u"PRAGMA user_version = 0"_s)) {
            testing::sqlite3Tool(db, u"PRAGMA user_version = 0"_s);
            QCOMPARE(testing::sqlite3Tool(db, u"PRAGMA user_version"_s), u"0"_s);
        }
        const QString before = firstLayoutContent(db, kButOptionCategories);

        for (int start = 0; start < 2; ++start) {
            data::AppData app(dir.path());
            QCOMPARE(app.openDatabase(), Connection::Result::Opened);
            app.connection().close();
            QCOMPARE(testing::sqlite3Tool(db, u"PRAGMA user_version"_s), QString::number(data::kSchemaVersion));
            QCOMPARE(firstLayoutContent(db, kButOptionCategories), before);
            QCOMPARE(laterColumnsFilled(db), nothingFilled());
            QCOMPARE(testing::sqlite3Tool(db, u"select zid || '|' || 资料类别 from zllb order by zid"_s), categories);
            for (const auto& t : data::tables()) {
                QStringList names;
                for (const auto& c : t.columns)
                    names << c.name;
                QCOMPARE(tableColumns(db, t.name), names.join(u','));
            }
            QCOMPARE(testing::sqlite3Tool(db, u"pragma integrity_check"_s), u"ok"_s);
        }

        // The new columns keep the rules of a new file's: a text(50) takes no more.
        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), Connection::Result::Opened);
        QVERIFY(!app.connection().exec(u"insert into cust_sp (车架号) values ('%1')"_s.arg(QString(51, u'A'))));
        QVERIFY(
            app.connection().exec(u"insert into cust_sp (车架号, 表显里程) values ('LSVAM4187C2184847', 123456)"_s));
    }

    // A new file is made at the newest layout directly, with the rows the steps add.
    void aNewFileIsOfTheNewestLayout()
    {
        testing::TempProgram t;
        t.app->connection().close();
        QCOMPARE(testing::sqlite3Tool(t.dbPath(), u"PRAGMA user_version"_s), QString::number(data::kSchemaVersion));
        QCOMPARE(testing::sqlite3Tool(t.dbPath(), u"select zid || '|' || 资料类别 from zllb order by zid"_s),
            u"1|业务员\n2|配件\n3|车身颜色"_s);
    }

    // A layout newer than the program knows: refused, with the reason, the file as it was.
    void aNewerLayoutIsRefusedUntouched()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(Connection::fileName());
        {
            testing::TempProgram made;
            made.app->connection().close();
            QVERIFY(QFile::copy(made.dbPath(), db));
        }
        testing::sqlite3Tool(db, u"PRAGMA user_version = %1"_s.arg(data::kSchemaVersion + 1));
        const QByteArray sha = testing::fileSha256(db);

        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), Connection::Result::Failed);
        const QString message = app.connection().lastError();
        QVERIFY2(message.contains(u"较新版本的程序"_s), qPrintable(message));
        QVERIFY2(message.contains(QString::number(data::kSchemaVersion + 1)), qPrintable(message));
        QVERIFY2(message.contains(u"没有被改动"_s), qPrintable(message));
        QCOMPARE(testing::fileSha256(db), sha);

        // Nor is it taken as a backup to restore from.
        QString reason;
        QCOMPARE(Connection::verifyFile(db, &reason), Connection::Result::Failed);
        QVERIFY2(reason.contains(u"较新版本的程序"_s), qPrintable(reason));
    }

    // A file of the first layout that cannot be written cannot get the new columns:
    // refused with the reason, not opened half-way.
    void aFirstLayoutFileThatCannotBeWrittenIsRefused()
    {
        if (::geteuid() == 0)
            QSKIP("root writes any file");
        QTemporaryDir dir;
        const QString db = dir.filePath(Connection::fileName());
        testing::makeFirstLayoutFile(db, someRows());
        QVERIFY(QFile::setPermissions(db, QFile::ReadOwner));
        const QByteArray sha = testing::fileSha256(db);
        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), Connection::Result::Failed);
        QVERIFY2(app.connection().lastError().contains(u"不能写入"_s), qPrintable(app.connection().lastError()));
        QCOMPARE(testing::fileSha256(db), sha);
    }

    // A backup of the first layout restored: the data in use kept first, as it was;
    // then the backup's rows in the newest layout; the backup itself unchanged.
    void restoringAFirstLayoutBackupUpgradesItAfterTheSafetyCopy()
    {
        testing::TempProgram t;
        QVERIFY(t.exec(u"insert into cust_sp (名称, 车架号) values ('在用的车', 'LSVAM4187C2184847')"_s));
        QTemporaryDir elsewhere;
        const QString backup = elsewhere.filePath(u"trfp.mdb"_s);
        testing::makeFirstLayoutFile(backup, someRows());
        const QByteArray backupSha = testing::fileSha256(backup);
        const QString safety = t.dir.filePath(u"恢复前/trfp.mdb"_s);

        QString error;
        QVERIFY2(t.app->restoreFrom(backup, safety, nullptr, &error), qPrintable(error));

        QCOMPARE(testing::sqlite3Tool(safety, u"select 名称 || '|' || 车架号 from cust_sp"_s),
            u"在用的车|LSVAM4187C2184847"_s);
        QCOMPARE(testing::sqlite3Tool(safety, u"PRAGMA user_version"_s), QString::number(data::kSchemaVersion));
        QCOMPARE(testing::fileSha256(backup), backupSha);

        // Restored rows as the backup had them (the settings row is the live one's:
        // a restore carries it over), the new columns empty, the category added.
        QVERIFY(t.app->connection().isOpen());
        const QString live = t.dbPath();
        QCOMPARE(testing::sqlite3Tool(live, u"PRAGMA user_version"_s), QString::number(data::kSchemaVersion));
        QCOMPARE(testing::sqlite3Tool(live, u"select count(*) from cust_sp where 车架号 is not null"_s), u"0"_s);
        QCOMPARE(testing::sqlite3Tool(live, u"select group_concat(名称, ',') from cust_sp"_s),
            u"大众 帕萨特 2019款,丰田 卡罗拉"_s);
        QCOMPARE(testing::sqlite3Tool(live, u"select zid || '|' || 资料类别 from zllb order by zid"_s),
            u"1|业务员\n2|配件\n3|车身颜色\n7|自定类别"_s);
        const QStringList restored { u"cust_sp"_s, u"cust"_s, u"qctp"_s, u"usertable"_s, u"zlmc"_s };
        QCOMPARE(firstLayoutContent(live, restored), firstLayoutContent(backup, restored));
        QCOMPARE(testing::sqlite3Tool(live, u"pragma integrity_check"_s), u"ok"_s);
    }
};

QTEST_GUILESS_MAIN(TestLayout)
#include "test_layout.moc"
