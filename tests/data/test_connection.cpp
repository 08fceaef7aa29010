#include "data/schema.h"
#include "support/tempfolder.h"

#include <QCryptographicHash>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using data::Connection;

class TestConnection : public QObject {
    Q_OBJECT

    static QByteArray sha(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

private slots:
    void firstStartCreatesEveryTableAndColumn()
    {
        testing::TempProgram t;
        t.app->connection().close();
        const QString db = t.dbPath();
        // What another tool reads back: every table with its columns in order.
        for (const auto& table : data::tables()) {
            const QString cols = testing::sqlite3Tool(
                db, u"select group_concat(name, ',') from pragma_table_info('%1')"_s.arg(table.name));
            QStringList expected;
            for (const auto& c : table.columns)
                expected << c.name;
            QCOMPARE(cols, expected.join(u','));
        }
        const QString carCols = testing::sqlite3Tool(db, u"select count(*) from pragma_table_info('cust_sp')"_s);
        QCOMPARE(carCols, u"81"_s);
        QCOMPARE(testing::sqlite3Tool(db, u"select name from pragma_table_info('cust_sp') where pk=1"_s), u"id"_s);
        QCOMPARE(testing::sqlite3Tool(db, u"select name from pragma_table_info('cust') where pk=1"_s), u"psid"_s);
        QCOMPARE(testing::sqlite3Tool(db, u"select 资料类别 from zllb order by zid"_s), u"业务员\n配件"_s);
        QCOMPARE(
            testing::sqlite3Tool(db, u"select 用户 || '|' || ifnull(密码, 'NULL') || '|' || 权限 from usertable"_s),
            u"Admin|NULL|管理"_s);
        QCOMPARE(testing::sqlite3Tool(db, u"pragma integrity_check"_s), u"ok"_s);
        // Text sizes are enforced by the file itself: another tool cannot store 51
        // characters in a text(50) column, and 50 are fine.
        QProcess tool;
        tool.start(u"sqlite3"_s, { db, u"insert into cust_sp (汽车状态) values ('%1')"_s.arg(QString(51, u'售')) });
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), SQLITE_CONSTRAINT);
        QVERIFY2(tool.readAllStandardError().contains("CHECK constraint failed"), "not refused by the column's check");
        QCOMPARE(testing::sqlite3Tool(db, u"select count(*) from cust_sp"_s), u"0"_s);
        QCOMPARE(testing::sqlite3Tool(db,
                     u"insert into cust_sp (汽车状态) values ('%1'); select length(汽车状态) from cust_sp"_s.arg(
                         QString(50, u'售'))),
            u"50"_s);
    }

    void reopeningKeepsTheData()
    {
        QTemporaryDir dir;
        {
            data::AppData app(dir.path());
            QCOMPARE(app.openDatabase(), Connection::Result::Created);
            QVERIFY(app.connection().exec(u"insert into cust (FatherId, 客户名称) values (0, '国产')"_s));
        }
        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), Connection::Result::Opened);
        QCOMPARE(testing::sqlite3Tool(app.connection().path(), u"select 客户名称 from cust"_s), u"国产"_s);
    }

    void foldersWithChineseBlanksAndSemicolons_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::newRow("Chinese") << u"二手车 软件"_s;
        QTest::newRow("semicolon") << u"a;b c"_s;
        QTest::newRow("quote") << u"it's \"here\""_s;
    }
    void foldersWithChineseBlanksAndSemicolons()
    {
        QFETCH(QString, sub);
        testing::TempProgram t(sub);
        QVERIFY(t.dbPath().contains(sub));
        QVERIFY(QFile::exists(t.dbPath()));
        QVERIFY(t.exec(u"insert into cust (FatherId, 客户名称) values (0, '日系')"_s));
    }

    void foreignFilesAreRefusedAndLeftAsTheyWere_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sqlite"); // build it as another SQLite database instead
        QTest::newRow("empty file") << QByteArray() << false;
        QByteArray random;
        for (int i = 0; i < 5000; ++i)
            random.append(static_cast<char>((i * 7919 + 13) % 256));
        QTest::newRow("random bytes") << random << false;
        QByteArray access(4096, '\0');
        access.replace(4, 15, "Standard Jet DB");
        access[0x14] = 1;
        QTest::newRow("Access file") << access << false;
        QTest::newRow("another SQLite database") << QByteArray() << true;
        QTest::newRow("SQLite header then garbage") << QByteArray("SQLite format 3\0garbagegarbage", 30) << false;
    }
    void foreignFilesAreRefusedAndLeftAsTheyWere()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sqlite);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"trfp.mdb"_s);
        if (sqlite) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_exec(db, "create table notes (a text); insert into notes values ('x')", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QByteArray before = sha(path);
        const auto files = QDir(dir.path()).entryList(QDir::Files);

        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), Connection::Result::NotOurs);
        QVERIFY(app.connection().lastError().contains(u"不是本程序的数据库"_s));
        QVERIFY(!app.connection().isOpen());
        QCOMPARE(sha(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
    }

    void aLockedFileIsReportedNotTouched()
    {
        testing::TempProgram t;
        const QString path = t.dbPath();
        t.app->connection().close();
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        data::AppData app(QFileInfo(path).path());
        QCOMPARE(app.openDatabase(), Connection::Result::Failed);
        QVERIFY(app.connection().lastError().contains(u"无法打开数据库文件"_s));
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(app.openDatabase(), Connection::Result::Opened);
    }

    void backupIsAConsistentCopy()
    {
        testing::TempProgram t;
        QVERIFY(t.exec(u"insert into cust_sp (名称, 图片) values ('迈腾', x'00ff00')"_s));
        const QString target = t.dir.filePath(u"copy.mdb"_s);
        QVERIFY(t.app->connection().backupTo(target));
        QCOMPARE(testing::sqlite3Tool(target, u"pragma integrity_check"_s), u"ok"_s);
        QCOMPARE(testing::sqlite3Tool(target, u"select 名称, hex(图片) from cust_sp"_s), u"迈腾|00FF00"_s);
        // A second copy replaces the first.
        QVERIFY(t.exec(u"insert into cust_sp (名称) values ('速腾')"_s));
        QVERIFY(t.app->connection().backupTo(target));
        QCOMPARE(testing::sqlite3Tool(target, u"select count(*) from cust_sp"_s), u"2"_s);
        // A copy that cannot be made leaves the earlier one as it was.
        const QByteArray before = sha(target);
        QVERIFY(!t.app->connection().backupTo(t.dir.filePath(u"no/such/folder/copy.mdb"_s)));
        QCOMPARE(sha(target), before);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
