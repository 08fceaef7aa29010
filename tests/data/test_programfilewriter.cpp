// The writer of a new program file: what it writes opens as the program's own
// database with every value as given, and a failure at any point leaves no file of
// its own behind and the target as it was.
#include "data/appdata.h"
#include "data/connection.h"
#include "data/programfilewriter.h"
#include "data/schema.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using data::ProgramFileWriter;

namespace {

const data::TableDef& table(const QString& name)
{
    return *data::findTable(name);
}

// A row of `t` with `values` by column name, Null elsewhere.
QVector<QVariant> row(const data::TableDef& t, const QVariantMap& values)
{
    QVector<QVariant> r(t.columns.size());
    for (int i = 0; i < t.columns.size(); ++i)
        r[i] = values.value(t.columns[i].name);
    return r;
}

// Every entry in `folder`, hidden ones too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestProgramFileWriter : public QObject {
    Q_OBJECT

private slots:
    // A converted file or a server's backup is its owner's alone, whatever the
    // umask; written over an earlier file it keeps that file's mode.
    void theFileIsPrivateOrKeepsTheModeItReplaces()
    {
        const mode_t mask = ::umask(0);
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        QTemporaryDir dir;
        const QString target = dir.filePath(u"trfp.mdb"_s);
        const auto write = [&] {
            ProgramFileWriter w(target);
            return w.create() && w.finish();
        };
        const auto modeOf = [&] {
            struct stat st { };
            return ::stat(QFile::encodeName(target).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
        };
        QVERIFY(write());
        QCOMPARE(modeOf(), mode_t(0600));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        QVERIFY(write());
        QCOMPARE(modeOf(), mode_t(0640));
    }

    void writesAFileTheProgramOpensWithEveryValueAsGiven()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"trfp.mdb"_s);
        {
            ProgramFileWriter w(target);
            QVERIFY2(w.create(), qPrintable(w.lastError()));
            // Rows in the schema's order of tables, as the importer and the server's
            // backup give them; keys kept.
            const auto& brands = table(u"cust"_s);
            QVERIFY(w.startTable(brands));
            QVERIFY2(w.insert(row(brands, { { u"psid"_s, 7 }, { u"FatherId"_s, 0 }, { u"客户名称"_s, u"大众"_s } })),
                qPrintable(w.lastError()));
            const auto& photos = table(u"qctp"_s);
            QVERIFY(w.startTable(photos));
            QVERIFY(w.insert(
                row(photos, { { u"tpid"_s, 3 }, { u"id"_s, 1 }, { u"图片"_s, QByteArray("\x89PNG\0x", 6) } })));
            QVERIFY(w.insert(row(photos, { { u"tpid"_s, 4 }, { u"id"_s, 1 }, { u"图片"_s, QByteArray("") } })));
            QVERIFY(w.insert(row(photos, { { u"tpid"_s, 5 }, { u"id"_s, 1 } })));
            const auto& users = table(u"usertable"_s);
            QVERIFY(w.startTable(users));
            QVERIFY(
                w.insert(row(users, { { u"用户"_s, u"王会计"_s }, { u"密码"_s, u""_s }, { u"权限"_s, u"财务"_s } })));
            // The same from cells, as the importer gives them.
            const auto cell = [](data::Cell::Type type, qint64 i = 0, const char* data = nullptr, qsizetype size = 0) {
                data::Cell c;
                c.type = type;
                c.i = i;
                c.data = data;
                c.size = size;
                return c;
            };
            const auto& entries = table(u"zlmc"_s);
            QVERIFY(w.startTable(entries));
            const data::Cell named[] = { cell(data::Cell::Integer, 1), cell(data::Cell::Integer, 2),
                cell(data::Cell::Text, 0, "配件A", qsizetype(qstrlen("配件A"))) };
            const data::Cell empty[]
                = { cell(data::Cell::Integer, 2), cell(data::Cell::Integer, 2), cell(data::Cell::Text) };
            const data::Cell none[]
                = { cell(data::Cell::Integer, 3), cell(data::Cell::Integer, 2), cell(data::Cell::Null) };
            QVERIFY(w.insert(named) && w.insert(empty) && w.insert(none));
            QCOMPARE(w.rowsOf(u"qctp"_s), 3);
            QCOMPARE(w.rowsOf(u"zlmc"_s), 3);
            QVERIFY2(w.finish(), qPrintable(w.lastError()));
        }
        QCOMPARE(entries(dir.path()), QStringList { u"trfp.mdb"_s });
        QString why;
        QCOMPARE(data::Connection::verifyFile(target, &why), data::Connection::Result::Opened);
        QCOMPARE(testing::sqlite3Tool(target, u"pragma integrity_check"_s), u"ok"_s);
        QCOMPARE(testing::sqlite3Tool(target, u"select psid || '|' || FatherId || '|' || 客户名称 from cust"_s),
            u"7|0|大众"_s);
        // Empty bytes and empty text stay apart from Null.
        QCOMPARE(testing::sqlite3Tool(target, u"select tpid || ':' || quote(图片) from qctp order by tpid"_s),
            u"3:X'89504E470078'\n4:X''\n5:NULL"_s);
        QCOMPARE(
            testing::sqlite3Tool(target, u"select quote(密码) || '|' || quote(职务) from usertable"_s), u"''|NULL"_s);
        QCOMPARE(
            testing::sqlite3Tool(target, u"select quote(名称) from zlmc order by rowid"_s), u"'配件A'\n''\nNULL"_s);
        // No first rows of a new database: only what was given.
        QCOMPARE(testing::sqlite3Tool(target, u"select count(*) from zllb"_s), u"0"_s);

        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), data::Connection::Result::Opened);
    }

    // A row the table refuses, a writer given up midway, a target whose name a folder
    // holds: nothing of the new file is left, and the earlier target is as it was.
    void aFailureLeavesNothingAndTheTargetAsItWas_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a text longer than its column") << u"refused"_s;
        QTest::newRow("given up before finish") << u"abandoned"_s;
        QTest::newRow("the target's name is a folder") << u"folder"_s;
    }
    void aFailureLeavesNothingAndTheTargetAsItWas()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString target = dir.filePath(u"trfp.mdb"_s);
        if (how == u"folder"_s) {
            QVERIFY(QDir().mkpath(target + u"/inside"_s));
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the earlier copy");
        }
        const QByteArray before = testing::fileSha256(target);
        {
            ProgramFileWriter w(target);
            QVERIFY(w.create());
            const auto& cars = table(u"cust_sp"_s);
            QVERIFY(w.startTable(cars));
            QVERIFY(w.insert(row(cars, { { u"id"_s, 1 }, { u"汽车状态"_s, u"在售"_s } })));
            if (how == u"refused"_s) {
                QVERIFY(!w.insert(row(cars, { { u"id"_s, 2 }, { u"汽车状态"_s, QString(51, u'售') } })));
                QVERIFY(w.refused());
                QVERIFY2(w.lastError().contains(u"保存失败"_s), qPrintable(w.lastError()));
            } else if (how == u"folder"_s) {
                QVERIFY(!w.finish());
                QVERIFY2(w.lastError().contains(QDir::toNativeSeparators(target)), qPrintable(w.lastError()));
            }
            // "abandoned": the writer goes without finish().
        }
        QCOMPARE(entries(dir.path()), QStringList { u"trfp.mdb"_s });
        if (how == u"folder"_s)
            QCOMPARE(entries(target), QStringList { u"inside"_s });
        else
            QCOMPARE(testing::fileSha256(target), before);
    }
};

QTEST_GUILESS_MAIN(TestProgramFileWriter)
#include "test_programfilewriter.moc"
