// The first start on a copy of the earlier Windows program: asked, converted in
// place with the old file kept, or left byte for byte as it was.
#include "data/appdata.h"
#include "data/password.h"
#include "shell/legacystart.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kQuestion = u"这是旧版程序的数据库，是否转换为新版格式？(原文件会保留)"_s;

} // namespace

class TestLegacyStart : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString folder;
    QString live;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    const QDateTime now { QDate(2026, 12, 13), QTime(14, 30, 5) };

    QStringList entries() const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        folder = dir.filePath(u"旧程序 文件夹"_s);
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        live = folder + u"/trfp.mdb"_s;
        QVERIFY(QFile::copy(QStringLiteral(LEGACY_FIXTURES "/trfp.mdb"), live));
        dialogs = std::make_unique<ui::ScriptedDialogs>();
    }
    void cleanup() { dialogs.reset(); }

    void answeringNoLeavesTheFileByteForByte()
    {
        const QByteArray before = testing::fileSha256(live);
        QCOMPARE(shell::offerConversion(folder, now), shell::LegacyStart::Declined);
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().kind, u"ask"_s);
        QCOMPARE(dialogs->lastShown().text, kQuestion);
        QCOMPARE(testing::fileSha256(live), before);
        QCOMPARE(entries(), QStringList { u"trfp.mdb"_s });
    }

    // Yes: trfp.mdb is this program's now, the old file sits beside it unchanged,
    // and the old users sign in with their old passwords.
    void answeringYesConvertsAndKeepsTheOldFile()
    {
        const QByteArray before = testing::fileSha256(live);
        dialogs->answers.enqueue(true);
        QString kept;
        QCOMPARE(shell::offerConversion(folder, now, &kept), shell::LegacyStart::Converted);
        QCOMPARE(kept, folder + u"/trfp.旧版-20261213-143005.mdb"_s);
        QCOMPARE(testing::fileSha256(kept), before);
        QCOMPARE(entries(), (QStringList { u"trfp.mdb"_s, u"trfp.旧版-20261213-143005.mdb"_s }));
        QCOMPARE(dialogs->shown.size(), 1); // the question only

        data::AppData app(folder);
        QCOMPARE(app.openDatabase(), data::Connection::Result::Opened);
        QCOMPARE(testing::sqlite3Tool(live, u"select count(*) from cust_sp"_s), u"60"_s);
        const auto finance = app.users().find(u"财务员"_s);
        QVERIFY(finance);
        QVERIFY(data::passwordMatches(finance->password.toString(), u"cw123"_s));
        QCOMPARE(testing::sqlite3Tool(
                     live, u"select count(*) from usertable where 密码 <> '' and 密码 not like '$argon2id$%'"_s),
            u"0"_s);

        // The next start finds this program's database and asks nothing.
        dialogs->clear();
        QCOMPARE(shell::offerConversion(folder, now.addDays(1)), shell::LegacyStart::NotLegacy);
        QVERIFY(dialogs->shown.isEmpty());
    }

    void aDamagedOldFileIsToldAndLeftAsItWas()
    {
        QFile f(live);
        QVERIFY(f.resize(f.size() / 3));
        const QByteArray before = testing::fileSha256(live);
        dialogs->answers.enqueue(true);
        QCOMPARE(shell::offerConversion(folder, now), shell::LegacyStart::Failed);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(dialogs->lastText().contains(u"原来的数据库文件没有被改动"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(testing::fileSha256(live), before);
        QCOMPARE(entries(), QStringList { u"trfp.mdb"_s });
        // It names the file the user has, not the second name that is gone again.
        QVERIFY2(dialogs->lastText().contains(QDir::toNativeSeparators(live)), qPrintable(dialogs->lastText()));
        QVERIFY2(!dialogs->lastText().contains(u"旧版-"_s), qPrintable(dialogs->lastText()));
    }

    // A conversion cut off midway (the program killed) left the old file's second
    // name; the conversion done again keeps that one, not a second one.
    void aRedoneConversionKeepsOneOldFile_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("second name a hard link") << true;
        QTest::newRow("second name a copy") << false;
    }
    void aRedoneConversionKeepsOneOldFile()
    {
        QFETCH(bool, hardLink);
        const QByteArray before = testing::fileSha256(live);
        const QString earlier = folder + u"/trfp.旧版-20261212-090000.mdb"_s;
        QVERIFY(hardLink ? ::link(QFile::encodeName(live).constData(), QFile::encodeName(earlier).constData()) == 0
                         : QFile::copy(live, earlier));
        QVERIFY(QDir().mkpath(folder + u"/.trfp-convert-Xy12Zw"_s));
        // A file of the same name pattern holding other bytes is the user's: kept.
        const QString other = folder + u"/trfp.旧版-20251101-080000.mdb"_s;
        QVERIFY(QFile::copy(live, other));
        {
            QFile f(other);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(f.size() - 1));
            QVERIFY(f.write("x", 1) == 1);
        }

        dialogs->answers.enqueue(true);
        QString kept;
        QCOMPARE(shell::offerConversion(folder, now, &kept), shell::LegacyStart::Converted);
        QCOMPARE(kept, earlier);
        QCOMPARE(testing::fileSha256(kept), before);
        QCOMPARE(entries(),
            (QStringList { u"trfp.mdb"_s, u"trfp.旧版-20251101-080000.mdb"_s, u"trfp.旧版-20261212-090000.mdb"_s }));
        QCOMPARE(testing::sqlite3Tool(live, u"select count(*) from cust_sp"_s), u"60"_s);
    }

    // What a copy of the program killed midway left goes at the next start; the
    // user's files, and anything outside the folders the program makes, stay.
    void leftoversOfAKilledCopyGoAtStart()
    {
        const auto make = [&](const QString& path) {
            QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + path).absolutePath()));
            QFile f(folder + u'/' + path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        };
        const QStringList gone { u"trfp.mdb.restore"_s, u"trfp.mdb.restore-journal"_s, u"trfp.mdb.part"_s,
            u".trfp-convert-Ab12Cd/trfp.mdb"_s, u".trfp-backup-Ef34Gh/trfp.mdb"_s, u"数据备份/20261213/trfp.mdb.part"_s,
            u"数据备份/20261213/trfp.mdb.part-journal"_s, u"数据备份/20261213/.trfp-backup-Ij56Kl/trfp.mdb"_s,
            u"数据备份/恢复前-20261213-101010/.trfp-restore-Mn78Op/trfp.mdb"_s,
            u"数据备份/恢复前-20261213-101010/.trfp-convert-Qr90St/trfp.mdb"_s,
            u"导出/.汽车销售明细表.xlsx-a1B2c3.part"_s, u"导出/.利润统计.pdf-Zz9Yy8.part"_s };
        const QStringList kept { u"trfp.mdb"_s, u"trfp.mdb.part.bak"_s, u"报表.part"_s,
            u"trfp.旧版-20261212-090000.mdb"_s, u"数据备份/20261213/trfp.mdb"_s,
            u"数据备份/20261213/trfp.mdb.restore"_s, u"数据备份/我的/trfp.mdb.part"_s,
            u"数据备份/我的/.trfp-backup-Uv12Wx/trfp.mdb"_s, u"导出/汽车销售明细表.xlsx"_s, u"导出/报表.part"_s,
            u"导出/.报表-abc.part"_s, u"导出/我的/.报表.pdf-a1B2c3.part"_s };
        for (const QString& path : gone + kept)
            if (path != u"trfp.mdb"_s)
                make(path);
        // A link of a work folder's name leads elsewhere: what it leads to stays.
        QTemporaryDir outside;
        QVERIFY(QFile(outside.filePath(u"keep"_s)).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(outside.path(), folder + u"/数据备份/20261213/.trfp-backup-link"_s));

        shell::removeLeftovers(folder);
        for (const QString& path : gone)
            QVERIFY2(!QFileInfo::exists(folder + u'/' + path), qPrintable(path));
        for (const QString& path : kept)
            QVERIFY2(QFileInfo::exists(folder + u'/' + path), qPrintable(path));
        QVERIFY(QFileInfo::exists(outside.filePath(u"keep"_s)));
        QVERIFY(!QFileInfo::exists(folder + u"/.trfp-convert-Ab12Cd"_s));
        QVERIFY(!QFileInfo::exists(folder + u"/数据备份/20261213/.trfp-backup-Ij56Kl"_s));
    }

    void aDatabaseOfThisProgramOrNoneIsNotAsked()
    {
        QFile::remove(live);
        // What a conversion cut off by a power cut left behind goes at the next start.
        QVERIFY(QDir().mkpath(folder + u"/.trfp-convert-Ab12Cd/sub"_s));
        QFile half(folder + u"/.trfp-convert-Ab12Cd/trfp.mdb"_s);
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.close();
        QCOMPARE(shell::offerConversion(folder, now), shell::LegacyStart::NotLegacy);
        QCOMPARE(entries(), QStringList());
        {
            data::AppData app(folder);
            QCOMPARE(app.openDatabase(), data::Connection::Result::Created);
        }
        QCOMPARE(shell::offerConversion(folder, now), shell::LegacyStart::NotLegacy);
        QVERIFY(dialogs->shown.isEmpty());
    }
};

QTEST_MAIN(TestLegacyStart)
#include "test_legacystart.moc"
