// The first start on a copy of the earlier Windows program: asked, converted in
// place with the old file kept, or left byte for byte as it was.
#include "data/appdata.h"
#include "data/password.h"
#include "shell/legacystart.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>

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
