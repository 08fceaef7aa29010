// Backup of the server's data into the single-seat file and restore from such a
// file (or one converted from the earlier program's) on a real PostgreSQL server: the same rows with
// their keys, one state of the server, all or nothing, and never while another
// seat works on the data.
#include "data/password.h"
#include "data/sqlhelpers.h"
#include "data/sqliteengine.h"
#include "legacy/jetimport.h"
#include "pg/server.h"
#include "pg/serverbackup.h"
#include "pg/serverschema.h"
#include "support/firstlayout.h"
#include "support/pgserver.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using pg::CopyProgress;

namespace {

// Every row of every table of the program, in key order, each as its cells.
using Snapshot = QMap<QString, QList<QVariantList>>;

Snapshot serverSnapshot(pg::Server& s)
{
    Snapshot out;
    for (const auto& t : data::tables()) {
        QStringList cols;
        for (const auto& c : t.columns)
            cols << pg::quoted(c.name);
        pg::Rows rows;
        if (!s.exec(u"SELECT "_s + cols.join(u", "_s) + u" FROM "_s + pg::quoted(t.name) + u" ORDER BY "_s
                    + pg::quoted(pg::keyColumn(t)),
                {}, &rows))
            qFatal("cannot read %s: %s", qPrintable(t.name), qPrintable(s.lastError()));
        auto& list = out[t.name];
        for (int r = 0; r < rows.count(); ++r) {
            QVariantList row;
            for (int c = 0; c < rows.columns(); ++c)
                row << rows.value(r, c);
            list << row;
        }
    }
    return out;
}

Snapshot fileSnapshot(const QString& path)
{
    Snapshot out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    for (const auto& t : data::tables()) {
        QStringList cols;
        for (const auto& c : t.columns)
            cols << data::detail::quoted(c.name);
        const QByteArray sql
            = (u"SELECT "_s + cols.join(u", "_s) + u" FROM "_s + data::detail::quoted(t.name) + u" ORDER BY 1"_s)
                  .toUtf8();
        data::detail::Statement st;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st.st, nullptr) != SQLITE_OK)
            qFatal("cannot read %s: %s", qPrintable(t.name), sqlite3_errmsg(db));
        auto& list = out[t.name];
        while (sqlite3_step(st.st) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < cols.size(); ++c) {
                switch (sqlite3_column_type(st.st, c)) {
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                case SQLITE_INTEGER:
                    row << QVariant(qint64(sqlite3_column_int64(st.st, c)));
                    break;
                case SQLITE_FLOAT:
                    row << QVariant(sqlite3_column_double(st.st, c));
                    break;
                case SQLITE_BLOB:
                    row << QVariant(QByteArray(
                        static_cast<const char*>(sqlite3_column_blob(st.st, c)), sqlite3_column_bytes(st.st, c)));
                    break;
                default:
                    row << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st.st, c)), sqlite3_column_bytes(st.st, c)));
                }
            }
            list << row;
        }
    }
    sqlite3_close_v2(db);
    return out;
}

// Same type and same value: Null is not '', a double equal to the last bit.
bool sameCell(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

// The first difference, or empty.
QString difference(const Snapshot& a, const Snapshot& b)
{
    for (const auto& t : data::tables()) {
        const auto& ra = a.value(t.name);
        const auto& rb = b.value(t.name);
        if (ra.size() != rb.size())
            return u"%1: %2 rows against %3"_s.arg(t.name).arg(ra.size()).arg(rb.size());
        for (int r = 0; r < ra.size(); ++r)
            for (int c = 0; c < t.columns.size(); ++c)
                if (!sameCell(ra[r][c], rb[r][c]))
                    return u"%1 row %2 %3: %4 (%5) against %6 (%7)"_s.arg(t.name).arg(ra[r][0].toString(),
                        t.columns[c].name, ra[r][c].toString(), QString::fromLatin1(ra[r][c].typeName()),
                        rb[r][c].toString(), QString::fromLatin1(rb[r][c].typeName()));
    }
    return {};
}

QByteArray everyByte()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

} // namespace

class TestServerBackup : public QObject {
    Q_OBJECT

    testing::PgServer server;
    int databases = 0;

    std::unique_ptr<pg::Server> connect(const QString& info)
    {
        auto s = std::make_unique<pg::Server>();
        if (!s->open(info))
            qFatal("cannot connect: %s", qPrintable(s->lastError()));
        return s;
    }

    // A new database: empty, or with the program's tables and the shop's rows.
    std::unique_ptr<pg::Server> database(bool withShop, QString* conninfo = nullptr)
    {
        const QString info = server.createDatabase(u"shop%1"_s.arg(++databases));
        if (info.isEmpty())
            qFatal("cannot make a database: %s", qPrintable(server.error()));
        if (conninfo)
            *conninfo = info;
        auto s = connect(info);
        if (withShop)
            fillShop(*s);
        return s;
    }

    static void run(pg::Server& s, const QString& sql, const QVariantList& values = {})
    {
        if (!s.exec(sql, values))
            qFatal("%s: %s", qPrintable(sql), qPrintable(s.lastError()));
    }

    // Brands, cars (Chinese text, Null beside '', doubles that are not round in
    // binary, every byte in a photo, a gap in the keys), photos and users.
    static void fillShop(pg::Server& s)
    {
        QString message;
        if (pg::createSchema(s, &message) != pg::SchemaResult::Created)
            qFatal("no tables: %s", qPrintable(message));
        run(s, u"INSERT INTO cust (fatherid, 客户名称) VALUES (0, '宝马'), (1, '宝马 3系'), (0, '奥迪')"_s);
        run(s,
            u"INSERT INTO cust_sp (汽车状态, 名称, 购车价格, 车主名称, 车主手机, 售价, 购车日期, 图片)"
            u" VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"_s,
            { u"在售"_s, u"宝马 320Li \"运动\" '版'"_s, 0.1 + 0.2, QVariant(), u""_s, qint64(1234567),
                u"2024-03-05 09:30:00"_s, everyByte() });
        run(s, u"INSERT INTO cust_sp (汽车状态, 名称, 购车价格, 利润, 汽车备注) VALUES ($1, $2, $3, $4, $5)"_s,
            { u"已卖出"_s, u"奥迪 A4L"_s, 1.0 / 3.0, -1e-300, u"第一行\r\n第二行\t制表"_s });
        run(s,
            u"INSERT INTO cust_sp (名称, 购车价格, 卖出价格) SELECT '车辆' || g, g * 0.1, g * 1000.5"
            u" FROM generate_series(1, 40) g"_s);
        run(s, u"DELETE FROM cust_sp WHERE id = 5"_s);
        run(s,
            u"INSERT INTO qctp (id, 图片) SELECT g, decode(repeat('00ff', g * 100), 'hex')"
            u" FROM generate_series(1, 20) g"_s);
        run(s, u"INSERT INTO qctp (id, 图片) VALUES (1, $1), (2, $2)"_s, { everyByte(), QByteArray("") });
        run(s,
            u"INSERT INTO usertable (用户, 密码, 职务, 权限) VALUES ('张三', 'x', '', '录入'), ('李四', NULL, NULL, NULL)"_s);
        run(s, u"INSERT INTO zlmc (zid, 名称) VALUES (1, '王五'), (2, '脚垫')"_s);
        run(s, u"INSERT INTO 销货单位 (中文名称, 公司图标, 是否打印标志) VALUES ('澄舟车行', $1, 1)"_s,
            { everyByte() });
        run(s, u"INSERT INTO bktime (bk_time, bk_path) VALUES ('2026-12-01 18:00:00', '/备份')"_s);
    }

    static qint64 count(pg::Server& s, const QString& table)
    {
        pg::Rows rows;
        if (!s.exec(u"SELECT count(*) FROM "_s + pg::quoted(table), {}, &rows))
            qFatal("%s", qPrintable(s.lastError()));
        return rows.text(0, 0).toLongLong();
    }

    static qint64 newCarKey(pg::Server& s)
    {
        pg::Rows rows;
        if (!s.exec(u"INSERT INTO cust_sp (名称) VALUES ('新车') RETURNING id"_s, {}, &rows))
            qFatal("%s", qPrintable(s.lastError()));
        return rows.text(0, 0).toLongLong();
    }

private slots:
    void initTestCase() { PG_SERVER_REQUIRED(server); }

    // Every row of every table with its keys and exact values, a sound file of the
    // program, the row versions left on the server, nothing else left beside it.
    void backupHoldsTheSameRows()
    {
        auto s = database(true);
        QTemporaryDir dir;
        const QString target = dir.filePath(u"数据备份/20261213/trfp.mdb"_s);
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QFile earlier(target); // an earlier copy of the day, replaced
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier copy");
        earlier.close();
        QStringList tables;
        qint64 carsDone = 0;
        QString error;
        QVERIFY2(pg::backupToFile(
                     *s, target,
                     [&](const CopyProgress& p) {
                         if (p.done == 0)
                             tables << p.table;
                         if (p.table == u"cust_sp"_s)
                             carsDone = p.done;
                         return p.stage == CopyProgress::Stage::Reading;
                     },
                     &error),
            qPrintable(error));

        QCOMPARE(testing::sqlite3Tool(target, u"PRAGMA integrity_check"_s), u"ok"_s);
        const QString diff = difference(serverSnapshot(*s), fileSnapshot(target));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // The cases the comparison would also pass with the wrong types on both sides.
        const QString hex = QString::fromLatin1(everyByte().toHex().toUpper());
        QCOMPARE(testing::sqlite3Tool(target,
                     u"SELECT typeof(车主名称), typeof(车主手机), 购车价格 = 0.1 + 0.2, hex(图片) = '%1' FROM cust_sp"
                     u" WHERE id = 1"_s.arg(hex)),
            u"null|text|1|1"_s);
        QCOMPARE(testing::sqlite3Tool(target, u"SELECT group_concat(id) FROM cust_sp WHERE id < 7"_s), u"1,2,3,4,6"_s);
        QCOMPARE(testing::sqlite3Tool(target, u"SELECT count(*) FROM usertable"_s), u"3"_s);
        QCOMPARE(testing::sqlite3Tool(target,
                     u"SELECT count(*) FROM pragma_table_info('cust_sp')"
                     u" WHERE name = '_rowversion'"_s),
            u"0"_s);
        // Opens as the program's own database, and new cars go on past the copied keys.
        data::Connection opened;
        QCOMPARE(opened.open(QFileInfo(target).absolutePath()), data::Connection::Result::Opened);
        QVERIFY(opened.exec(u"INSERT INTO cust_sp (名称) VALUES ('新车')"_s));
        QCOMPARE(testing::sqlite3Tool(target, u"SELECT max(id) FROM cust_sp"_s), u"43"_s);
        opened.close();

        QStringList all;
        for (const auto& t : data::tables())
            all << t.name;
        QCOMPARE(tables, all);
        QCOMPARE(carsDone, count(*s, u"cust_sp"_s));
        QCOMPARE(
            QDir(QFileInfo(target).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { u"trfp.mdb"_s });
    }

    // A stopped backup or one the server refuses leaves an earlier copy as it was
    // and nothing of its own.
    void failedBackupLeavesTheEarlierCopy()
    {
        auto s = database(true);
        QTemporaryDir dir;
        const QString target = dir.filePath(u"trfp.mdb"_s);
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier copy");
        earlier.close();

        QString error;
        QVERIFY(!pg::backupToFile(
            *s, target, [](const CopyProgress& p) { return p.table != u"qctp"_s; }, &error));
        QVERIFY2(error.contains(u"取消"_s), qPrintable(error));

        run(*s, u"DROP TABLE qctp"_s);
        QVERIFY(!pg::backupToFile(*s, target, {}, &error));
        QVERIFY2(error.contains(u"qctp"_s), qPrintable(error));

        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier copy"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { u"trfp.mdb"_s });
    }

    // The copy is the server as the backup began: what another seat commits while
    // it runs, or had not committed when it began, is not in it.
    void backupIsOneStateOfTheServer()
    {
        QString info;
        auto s = database(true, &info);
        const Snapshot before = serverSnapshot(*s);

        auto other = connect(info);
        auto late = connect(info);
        run(*late, u"BEGIN"_s);
        run(*late, u"INSERT INTO cust_sp (名称) VALUES ('未提交的车')"_s);

        QTemporaryDir dir;
        const QString target = dir.filePath(u"trfp.mdb"_s);
        bool wrote = false;
        QString error;
        QVERIFY2(pg::backupToFile(
                     *s, target,
                     [&](const CopyProgress& p) {
                         if (!wrote) {
                             wrote = true;
                             run(*late, u"COMMIT"_s);
                             run(*other, u"UPDATE cust SET 客户名称 = '改名' WHERE psid = 1"_s);
                             run(*other, u"DELETE FROM usertable WHERE 用户 = '张三'"_s);
                             run(*other, u"INSERT INTO qctp (id, 图片) VALUES (3, '\\x01')"_s);
                         }
                         Q_UNUSED(p)
                         return true;
                     },
                     &error),
            qPrintable(error));
        QVERIFY(wrote);
        const QString diff = difference(before, fileSnapshot(target));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY(!difference(before, serverSnapshot(*s)).isEmpty()); // the writes did happen
    }

    // The file's rows in place of the changed server's, the server's rows before
    // kept in the safety copy, new rows numbered past the restored keys. An empty
    // database gets the tables first: a single-seat shop moves onto the server.
    void restoreBringsTheFileBack_data()
    {
        QTest::addColumn<bool>("emptyServer");
        QTest::newRow("a changed server") << false;
        QTest::newRow("an empty database") << true;
    }
    void restoreBringsTheFileBack()
    {
        QFETCH(bool, emptyServer);
        auto shop = database(true);
        QTemporaryDir dir;
        const QString backup = dir.filePath(u"trfp.mdb"_s);
        QString error;
        QVERIFY2(pg::backupToFile(*shop, backup, {}, &error), qPrintable(error));
        const Snapshot file = fileSnapshot(backup);

        auto s = emptyServer ? database(false) : std::move(shop);
        if (!emptyServer) {
            run(*s, u"DELETE FROM cust_sp WHERE id IN (1, 2)"_s);
            run(*s, u"UPDATE cust SET 客户名称 = '改名' WHERE psid = 3"_s);
            run(*s, u"INSERT INTO cust_sp (id, 名称) VALUES (500, '以后的车')"_s);
            run(*s, u"INSERT INTO usertable (用户) VALUES ('新人')"_s);
        }
        const QString safety = dir.filePath(u"数据备份/恢复前-20261213-100000/trfp.mdb"_s);
        const bool hadTables = !emptyServer;
        const Snapshot serverBefore = hadTables ? serverSnapshot(*s) : Snapshot {};

        QList<CopyProgress::Stage> stages;
        QVERIFY2(pg::restoreFromFile(
                     *s, backup, safety,
                     [&](const CopyProgress& p) {
                         if (stages.isEmpty() || stages.last() != p.stage)
                             stages << p.stage;
                         return true;
                     },
                     &error),
            qPrintable(error));
        QCOMPARE(stages,
            (QList<CopyProgress::Stage> {
                CopyProgress::Stage::Checking, CopyProgress::Stage::SafetyCopy, CopyProgress::Stage::Loading }));

        const QString diff = difference(file, serverSnapshot(*s));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY(QFile::exists(safety));
        QCOMPARE(testing::sqlite3Tool(safety, u"PRAGMA integrity_check"_s), u"ok"_s);
        if (hadTables) {
            const QString kept = difference(serverBefore, fileSnapshot(safety));
            QVERIFY2(kept.isEmpty(), qPrintable(kept));
        } else {
            QCOMPARE(testing::sqlite3Tool(safety, u"SELECT count(*) FROM cust_sp"_s), u"0"_s);
        }

        // Past the highest restored car (42), and past the keys the server gave out
        // before, so that a key is never given twice.
        QCOMPARE(newCarKey(*s), emptyServer ? 43 : 501);
        run(*s, u"INSERT INTO usertable (用户) VALUES ('王六')"_s);
        QCOMPARE(count(*s, u"usertable"_s), 4);
        pg::Rows photo;
        QVERIFY(s->exec(u"INSERT INTO qctp (id) VALUES (1) RETURNING tpid"_s, {}, &photo));
        QCOMPARE(photo.text(0, 0), u"23"_s);
        // Restored rows are saved over like any other.
        run(*s, u"UPDATE cust_sp SET 名称 = '改' WHERE id = 1 AND _rowversion = 1"_s);
        QCOMPARE(s->rowsAffected(), 1);
    }

    // A file changed by another tool: only the rows of the program's tables reach
    // the server, never its trigger, view, index, table or column of its own.
    void restoreLoadsRowsOnly()
    {
        auto s = database(true);
        QTemporaryDir dir;
        const QString backup = dir.filePath(u"trfp.mdb"_s);
        QString error;
        QVERIFY2(pg::backupToFile(*s, backup, {}, &error), qPrintable(error));
        testing::sqlite3Tool(backup,
            u"CREATE TRIGGER wipe AFTER UPDATE ON cust_sp BEGIN DELETE FROM cust_sp; DELETE FROM usertable; END;"
            u"CREATE VIEW 全部车辆 AS SELECT * FROM cust_sp;"
            u"CREATE INDEX 外来索引 ON cust_sp (id);"
            u"CREATE TABLE 外来表 (x); INSERT INTO 外来表 VALUES (1);"
            u"ALTER TABLE cust_sp ADD COLUMN 外来字段 TEXT DEFAULT '外来';"_s);
        QCOMPARE(testing::sqlite3Tool(backup, u"SELECT count(*) FROM sqlite_master WHERE name = 'wipe'"_s), u"1"_s);
        const qint64 cars = count(*s, u"cust_sp"_s);
        const qint64 users = count(*s, u"usertable"_s);
        run(*s, u"DELETE FROM cust_sp"_s);

        QVERIFY2(pg::restoreFromFile(*s, backup, dir.filePath(u"safety/trfp.mdb"_s), {}, &error), qPrintable(error));
        pg::Rows rows;
        QVERIFY(s->exec(u"SELECT (SELECT count(*) FROM pg_trigger WHERE tgname = 'wipe')"
                        u" + (SELECT count(*) FROM pg_class WHERE relname IN ('全部车辆', '外来索引', '外来表'))"
                        u" + (SELECT count(*) FROM information_schema.columns WHERE column_name = '外来字段')"_s,
            {}, &rows));
        QCOMPARE(rows.text(0, 0), u"0"_s);
        QCOMPARE(count(*s, u"cust_sp"_s), cars);
        run(*s, u"UPDATE cust_sp SET 名称 = '改' WHERE id = 1"_s);
        QCOMPARE(count(*s, u"cust_sp"_s), cars);
        QCOMPARE(count(*s, u"usertable"_s), users);
    }

    // A backup of the first layout: the server's data kept first, as it is; then the
    // backup's rows with the later columns empty and the new option category.
    void restoreOfAFirstLayoutBackup()
    {
        auto s = database(true);
        run(*s, u"UPDATE cust_sp SET 车架号 = 'LSVAM4187C2184847' WHERE id = 1"_s);
        QTemporaryDir dir;
        const QString backup = dir.filePath(u"trfp.mdb"_s);
        testing::makeFirstLayoutFile(backup,
            { u"INSERT INTO cust_sp (汽车状态, 名称, 购车价格) VALUES ('在售', '大众 帕萨特', 125000.5)"_s,
                u"INSERT INTO zllb (zid, 资料类别) VALUES (7, '自定类别')"_s });
        const QByteArray sha = testing::fileSha256(backup);
        const QString safety = dir.filePath(u"safety/trfp.mdb"_s);
        QString error;
        QVERIFY2(pg::restoreFromFile(*s, backup, safety, {}, &error), qPrintable(error));

        QCOMPARE(testing::sqlite3Tool(safety, u"SELECT 车架号 FROM cust_sp WHERE id = 1"_s), u"LSVAM4187C2184847"_s);
        QCOMPARE(testing::fileSha256(backup), sha);
        pg::Rows rows;
        QVERIFY(s->exec(
            u"SELECT 名称, 购车价格, 车架号 IS NULL AND 表显里程 IS NULL AND 初次登记日期 IS NULL FROM cust_sp"_s, {},
            &rows));
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.text(0, 0), u"大众 帕萨特"_s);
        QCOMPARE(rows.value(0, 1).toDouble(), 125000.5);
        QCOMPARE(rows.text(0, 2), u"t"_s);
        QVERIFY(s->exec(u"SELECT string_agg(zid || '|' || 资料类别, ',' ORDER BY zid) FROM zllb"_s, {}, &rows));
        QCOMPARE(rows.text(0, 0), u"1|业务员,2|配件,3|车身颜色,7|自定类别"_s);
    }

    // Another seat of the program at work refuses the restore, naming its machine,
    // before anything is written; other programs' connections do not.
    void restoreRefusedWhileAnotherSeatIsConnected()
    {
        QString info;
        auto s = database(true, &info);
        QTemporaryDir dir;
        const QString backup = dir.filePath(u"trfp.mdb"_s);
        QString error;
        QVERIFY2(pg::backupToFile(*s, backup, {}, &error), qPrintable(error));
        run(*s, u"DELETE FROM cust_sp"_s);
        const Snapshot before = serverSnapshot(*s);
        const QString safety = dir.filePath(u"safety/trfp.mdb"_s);

        auto tool = connect(info + u" application_name=psql"_s);
        {
            auto seat = connect(info);
            QStringList machines;
            QVERIFY(pg::otherSeats(*s, &machines, &error));
            QCOMPARE(machines, QStringList { u"本机"_s });
            QVERIFY(!pg::restoreFromFile(*s, backup, safety, {}, &error));
            QVERIFY2(error.contains(u"本机"_s) && error.contains(u"退出程序"_s), qPrintable(error));
            QVERIFY2(error.contains(u"没有被改动"_s), qPrintable(error));
            QVERIFY(difference(before, serverSnapshot(*s)).isEmpty());
            QVERIFY(!QFile::exists(safety));
        }
        // The server sees the seat go a moment after it closed.
        QStringList machines;
        for (int i = 0; i < 100; ++i) {
            QVERIFY(pg::otherSeats(*s, &machines, &error));
            if (machines.isEmpty())
                break;
            QTest::qWait(50);
        }
        QVERIFY(machines.isEmpty());
        QVERIFY2(pg::restoreFromFile(*s, backup, safety, {}, &error), qPrintable(error));
        QCOMPARE(count(*s, u"cust_sp"_s), 41);
    }

    // The earlier program's file, converted as the restore window converts it: the
    // server holds every value the importer made, passwords hashed; the Jet file
    // itself is no database of this program to the server's restore.
    void restoreFromTheEarlierProgramsFile()
    {
        auto s = database(true);
        QTemporaryDir dir;
        const QString jet = QStringLiteral(LEGACY_FIXTURES) + u"/trfp.mdb"_s;
        QString error;
        QVERIFY(!pg::restoreFromFile(*s, jet, dir.filePath(u"safety/trfp.mdb"_s), {}, &error));
        QVERIFY2(error.contains(u"不是本程序的数据库"_s), qPrintable(error));

        const QString converted = dir.filePath(u"converted/trfp.mdb"_s);
        QDir().mkpath(QFileInfo(converted).absolutePath());
        QVERIFY(legacy::importJet(jet, converted).ok());
        QVERIFY2(pg::restoreFromFile(*s, converted, dir.filePath(u"safety/trfp.mdb"_s), {}, &error), qPrintable(error));
        QCOMPARE(count(*s, u"cust_sp"_s), 60);
        const QString diff = difference(fileSnapshot(converted), serverSnapshot(*s));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        pg::Rows finance;
        QVERIFY(s->exec(u"SELECT 密码 FROM usertable WHERE 用户 = $1"_s, { u"财务员"_s }, &finance));
        QVERIFY(data::passwordMatches(finance.text(0, 0), u"cw123"_s));
        QCOMPARE(newCarKey(*s), 63); // the old file's cars go up to 62
        QCOMPARE(QDir(dir.filePath(u"safety"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList { u"trfp.mdb"_s });
    }

    // A file that is not a sound database of the program, a value the server does
    // not take, or a stop midway: the server's rows stay as they were.
    void failedRestoreLeavesTheServerAsItWas_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("says");
        QTest::newRow("text file") << u"text"_s << u"不是本程序的数据库"_s;
        QTest::newRow("another program's SQLite file") << u"foreign"_s << u"不是本程序的数据库"_s;
        QTest::newRow("truncated backup") << u"truncated"_s << u"损坏"_s;
        QTest::newRow("missing file") << u"missing"_s << u"无法读取"_s;
        QTest::newRow("a price the server does not take") << u"badvalue"_s << u"八万"_s;
        QTest::newRow("stopped while loading") << u"stop"_s << u"取消"_s;
    }
    void failedRestoreLeavesTheServerAsItWas()
    {
        QFETCH(QString, make);
        QFETCH(QString, says);
        auto s = database(true);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"备份.mdb"_s);
        QString error;
        QVERIFY2(pg::backupToFile(*s, file, {}, &error), qPrintable(error));
        run(*s, u"UPDATE cust_sp SET 名称 = '备份后改的' WHERE id = 3"_s);
        run(*s, u"INSERT INTO cust_sp (名称) VALUES ('备份后的车')"_s);
        const Snapshot before = serverSnapshot(*s);

        if (make == u"text"_s || make == u"foreign"_s || make == u"missing"_s) {
            QFile::remove(file);
            if (make == u"text"_s) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("车辆清单\n宝马,320Li\n");
            } else if (make == u"foreign"_s) {
                testing::sqlite3Tool(file, u"CREATE TABLE orders (id INTEGER PRIMARY KEY, name TEXT)"_s);
            }
        } else if (make == u"truncated"_s) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() / 2));
        } else if (make == u"badvalue"_s) {
            // The file's engine keeps text in a number column; the server refuses it.
            testing::sqlite3Tool(file, u"UPDATE cust_sp SET 购车价格 = '八万' WHERE id = 40"_s);
            QCOMPARE(testing::sqlite3Tool(file, u"SELECT typeof(购车价格) FROM cust_sp WHERE id = 40"_s), u"text"_s);
        }
        const auto stop = [&](const CopyProgress& p) {
            return !(make == u"stop"_s && p.stage == CopyProgress::Stage::Loading && p.table == u"qctp"_s);
        };
        QVERIFY(!pg::restoreFromFile(*s, file, dir.filePath(u"safety/trfp.mdb"_s), stop, &error));
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY2(error.contains(u"没有被改动"_s), qPrintable(error));
        const QString diff = difference(before, serverSnapshot(*s));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(newCarKey(*s), 44); // past the car added after the backup
    }

    // A database of something else is refused, not filled.
    void restoreRefusesAnotherProgramsDatabase()
    {
        auto shop = database(true);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"trfp.mdb"_s);
        QString error;
        QVERIFY2(pg::backupToFile(*shop, file, {}, &error), qPrintable(error));

        auto s = database(false);
        run(*s, u"CREATE TABLE invoices (id integer PRIMARY KEY)"_s);
        QVERIFY(!pg::restoreFromFile(*s, file, dir.filePath(u"safety/trfp.mdb"_s), {}, &error));
        QVERIFY2(error.contains(u"其他程序"_s), qPrintable(error));
        pg::Rows tables;
        QVERIFY(s->exec(u"SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"_s, {}, &tables));
        QCOMPARE(tables.text(0, 0), u"1"_s);
    }
};

QTEST_GUILESS_MAIN(TestServerBackup)
#include "test_serverbackup.moc"
