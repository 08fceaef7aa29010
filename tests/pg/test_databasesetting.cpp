// trfp.conf: the single-seat file by default, a server only when asked for, and
// never a password kept in the file.
#include "pg/databasesetting.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Engine = pg::DatabaseSetting::Engine;

// Declared so the enum can be a typed QTest data column.
Q_DECLARE_METATYPE(Engine)

class TestDatabaseSetting : public QObject {
    Q_OBJECT

private slots:
    void readsTheChoice_data()
    {
        QTest::addColumn<QByteArray>("file"); // "-": no trfp.conf
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("conninfo");
        QTest::addColumn<QString>("said"); // part of the refusal; empty when usable
        // With no file, the file engine is chosen with no error.
        QTest::newRow("no file") << QByteArray("-") << Engine::Sqlite << QString() << QString();
        QTest::newRow("empty file") << QByteArray() << Engine::Sqlite << QString() << QString();
        QTest::newRow("sqlite") << QByteArray("engine=sqlite\n") << Engine::Sqlite << QString() << QString();
        // Blanks around "=" are trimmed, and the engine name is matched in any case. The conninfo
        // value keeps its own "=" signs and spaces.
        QTest::newRow("server, key words")
            << QByteArray("engine = PostgreSQL\nconninfo = host=10.0.0.5 dbname=trfp user=店员\n") << Engine::PostgreSql
            << u"host=10.0.0.5 dbname=trfp user=店员"_s << QString();
        // A server with no conninfo is accepted; the test's row name says it connects from the
        // environment.
        QTest::newRow("server, environment")
            << QByteArray("engine=postgresql\n") << Engine::PostgreSql << QString() << QString();
        // Surrounding double quotes are removed from the value.
        QTest::newRow("server, URI") << QByteArray("engine=postgresql\nconninfo=\"postgresql://shop@db/trfp\"\n")
                                     << Engine::PostgreSql << u"postgresql://shop@db/trfp"_s << QString();
        // The setting is parsed but refused: a password may not be stored in the file.
        QTest::newRow("password key word")
            << QByteArray("engine=postgresql\nconninfo=host=db password=secret\n") << Engine::PostgreSql
            << u"host=db password=secret"_s << u"密码不能写在这个文件里"_s;
        QTest::newRow("password in a URI")
            << QByteArray("engine=postgresql\nconninfo=\"postgresql://shop:secret@db/trfp\"\n") << Engine::PostgreSql
            << u"postgresql://shop:secret@db/trfp"_s << u"密码不能写在这个文件里"_s;
        // A key word with no value cannot be read as conninfo, and the value is still returned.
        QTest::newRow("unreadable conninfo") << QByteArray("engine=postgresql\nconninfo=host\n") << Engine::PostgreSql
                                             << u"host"_s << u"conninfo 写法不对"_s;
        // An unknown engine is refused and the engine falls back to the file.
        QTest::newRow("unknown engine") << QByteArray("engine=mysql\n") << Engine::Sqlite << QString()
                                        << u"engine=mysql 无法识别"_s;

        // The keys in a [database] section, as in the INI files administrators know,
        // or above it; names in any case; comments, blank lines, CRLF and a byte order
        // mark as editors write them.
        QTest::newRow("[database] section")
            << QByteArray("[database]\nengine=postgresql\nconninfo=host=db dbname=trfp\n") << Engine::PostgreSql
            << u"host=db dbname=trfp"_s << QString();
        QTest::newRow("[Database], other case, CRLF, BOM")
            << QByteArray("\xEF\xBB\xBF[Database]\r\nEngine = PostgreSQL\r\nCONNINFO=host=db\r\n") << Engine::PostgreSql
            << u"host=db"_s << QString();
        // Keys above the section and inside it make up one setting.
        QTest::newRow("keys above and in [database]") << QByteArray("engine=postgresql\n[database]\nconninfo=host=db\n")
                                                      << Engine::PostgreSql << u"host=db"_s << QString();
        // Lines starting ; or # are comments, and blank lines are skipped. Blanks inside the
        // brackets are allowed. The commented-out conninfo leaves conninfo empty.
        QTest::newRow("comments and blank lines") << QByteArray(
            "; 本店的数据库\n# 第二台电脑\n\n  [ database ]  \n\n  engine = postgresql  \n;conninfo=host=old\n")
                                                  << Engine::PostgreSql << QString() << QString();
        // Anything else stops the start with its line: never trfp.mdb in place of a
        // setting not understood.
        QTest::newRow("another section") << QByteArray("[server]\nengine=postgresql\nconninfo=host=db\n")
                                         << Engine::Sqlite << QString() << u"第 1 行的节 [server] 无法识别"_s;
        QTest::newRow("another section after [database]")
            << QByteArray("[database]\nengine=postgresql\n\n[备份]\nconninfo=host=db\n") << Engine::Sqlite << QString()
            << u"第 4 行的节 [备份] 无法识别"_s;
        QTest::newRow("unknown key") << QByteArray("engine=postgresql\nhost=db\n") << Engine::Sqlite << QString()
                                     << u"第 2 行的 host 无法识别"_s;
        // A password key is refused like any unknown key, and only its name is given, never its
        // value.
        QTest::newRow("password key: named, its value not")
            << QByteArray("[database]\nengine=postgresql\npassword=secret\n") << Engine::Sqlite << QString()
            << u"第 3 行的 password 无法识别"_s;
        // Repeats are found in any case and across the section line, and both line numbers are
        // given.
        QTest::newRow("key repeated in [database]")
            << QByteArray("engine=sqlite\n[database]\nENGINE=postgresql\n") << Engine::Sqlite << QString()
            << u"第 3 行又写了一次 ENGINE（第 1 行已写过）"_s;
        QTest::newRow("line without a key")
            << QByteArray("engine=postgresql\nhost db\n") << Engine::Sqlite << QString() << u"第 2 行无法识别"_s;
        // A line starting with "=" has no key.
        QTest::newRow("value without a key")
            << QByteArray("[database]\n=postgresql\n") << Engine::Sqlite << QString() << u"第 2 行无法识别"_s;
        // A bracket left open makes the line unreadable.
        QTest::newRow("section not closed")
            << QByteArray("[database\nengine=postgresql\n") << Engine::Sqlite << QString() << u"第 1 行无法识别"_s;
    }
    void readsTheChoice()
    {
        QFETCH(QByteArray, file);
        QFETCH(Engine, engine);
        QFETCH(QString, conninfo);
        QFETCH(QString, said);
        // A fresh folder for each row, so no earlier trfp.conf is left behind.
        QTemporaryDir dir;
        // "-" writes no file at all, while an empty array writes an empty one.
        if (file != "-") {
            QFile f(dir.filePath(u"trfp.conf"_s));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The QFile closes at the end of the block, so the bytes are on disk before the read.
            f.write(file);
        }
        const auto s = pg::readDatabaseSetting(dir.path());
        QCOMPARE(s.engine, engine);
        QCOMPARE(s.conninfo, conninfo);
        if (said.isEmpty()) {
            QVERIFY2(s.ok(), qPrintable(s.error));
        } else {
            // When a refusal is expected, the error must name the expected cause.
            QVERIFY(!s.ok());
            QVERIFY2(s.error.contains(said), qPrintable(s.error));
            // The password value from the file must not appear in the error.
            QVERIFY(!s.error.contains(u"secret"_s)); // the password is not repeated
        }
    }
};

// No widgets are used, so a non-GUI application object is enough.
QTEST_GUILESS_MAIN(TestDatabaseSetting)
#include "test_databasesetting.moc"
