// Files written for the user: written whole or not at all, told when the disk is
// full, never leaving a temporary file, and private to their owner whatever the
// umask, while a replaced file keeps its mode.
#include "data/appdata.h"
#include "data/connection.h"
#include "data/fileconditions.h"
#include "data/filesafety.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestFileSafety : public QObject {
    Q_OBJECT

    mode_t m_umask = 0;

private slots:
    // With no umask every file and folder would come out open to all: the modes
    // seen below are the program's own.
    void initTestCase() { m_umask = ::umask(0); }
    void cleanupTestCase() { ::umask(m_umask); }

    void aCommittedFileIsPrivateOrKeepsTheModeItReplaces_data()
    {
        QTest::addColumn<int>("earlierMode"); // 0: no earlier file
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("tempName"); // empty: a new hidden name
        QTest::newRow("new") << 0 << 0600 << QString();
        QTest::newRow("replacing 0640") << 0640 << 0640 << QString();
        QTest::newRow("replacing 0644") << 0644 << 0644 << QString();
        QTest::newRow("new, fixed temporary name") << 0 << 0600 << u"报表.pdf.part"_s;
        QTest::newRow("replacing 0640, fixed temporary name") << 0640 << 0640 << u"报表.pdf.part"_s;
    }
    void aCommittedFileIsPrivateOrKeepsTheModeItReplaces()
    {
        QFETCH(int, earlierMode);
        QFETCH(int, expected);
        QFETCH(QString, tempName);
        QTemporaryDir dir;
        const QString target = dir.filePath(u"报表.pdf"_s);
        if (earlierMode)
            writeFile(target, "old", mode_t(earlierMode));
        // A leftover of a killed write under the fixed name, open to all.
        if (!tempName.isEmpty())
            writeFile(dir.filePath(tempName), "leftover", 0666);

        data::SafeFileWrite out(target, tempName.isEmpty() ? QString() : dir.filePath(tempName));
        QVERIFY2(out.open(), qPrintable(out.error()));
        QCOMPARE(QFileInfo(out.tempPath()).absolutePath(), QFileInfo(target).absolutePath());
        QCOMPARE(modeOf(out.tempPath()), mode_t(0600));
        QCOMPARE(readFile(target), earlierMode ? QByteArray("old") : QByteArray()); // untouched until commit
        QVERIFY(out.write("new content"));
        QVERIFY2(out.commit(), qPrintable(out.error()));

        QCOMPARE(readFile(target), QByteArray("new content"));
        QCOMPARE(modeOf(target), mode_t(expected));
        QCOMPARE(namesIn(dir.path()), QStringList { u"报表.pdf"_s });
    }

    // A write given up (the writer failed, or the caller returned early) leaves
    // the earlier file as it was and no temporary file.
    void anUncommittedWriteLeavesNothing()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"a.xlsx"_s);
        writeFile(target, "earlier", 0640);
        {
            data::SafeFileWrite out(target);
            QVERIFY(out.open());
            QVERIFY(out.write("half"));
            QVERIFY(!out.fail(u"写入出错（代码 7）"_s));
            QCOMPARE(out.reason(), u"写入出错（代码 7）"_s);
            QVERIFY2(out.error().contains(QDir::toNativeSeparators(target)), qPrintable(out.error()));
            QVERIFY(!out.commit()); // a failed write is never put in place
        }
        {
            data::SafeFileWrite out(target);
            QVERIFY(out.open());
            QVERIFY(out.write("abandoned"));
        }
        QCOMPARE(namesIn(dir.path()), QStringList { u"a.xlsx"_s });
        QCOMPARE(readFile(target), QByteArray("earlier"));
        QCOMPARE(modeOf(target), mode_t(0640));
    }

    // A writer that cannot tell a short write (the PDF writer) writes through a
    // CheckedDevice: every byte reaches the file, the end stays in view, and once
    // the file refuses a write the device refuses every later one.
    void aCheckedDeviceKeepsTheEndAndTellsAFailedWrite()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"报表.pdf"_s);
        const QByteArray body = QByteArray(100, 'x') + "\n%%EOF\n";
        {
            data::SafeFileWrite out(target);
            QVERIFY(out.open());
            data::CheckedDevice device(out);
            QVERIFY(device.open(QIODevice::WriteOnly));
            QCOMPARE(device.write(body.left(50)), 50);
            QCOMPARE(device.write(body.mid(50)), body.size() - 50);
            QVERIFY(!device.failed());
            QCOMPARE(device.tail(), body.right(64));
            QVERIFY(device.tail().trimmed().endsWith("%%EOF"));
            QVERIFY(out.commit());
        }
        QCOMPARE(readFile(target), body);

        data::SafeFileWrite out(dir.filePath(u"半截.pdf"_s));
        QVERIFY(out.open());
        data::CheckedDevice device(out);
        QVERIFY(device.open(QIODevice::WriteOnly));
        QCOMPARE(device.write("%PDF-1.4\n"), 9);
        QVERIFY(!out.fail(u"磁盘空间不足"_s));
        QCOMPARE(device.write("more"), -1);
        QVERIFY(device.failed());
        QCOMPARE(device.tail(), QByteArray("%PDF-1.4\n"));
        QVERIFY(!out.commit());
    }

    void aFolderThatCannotTakeTheFileIsTold()
    {
        QTemporaryDir dir;
        data::SafeFileWrite out(dir.filePath(u"没有/报表.pdf"_s));
        QVERIFY(!out.open());
        QCOMPARE(out.reason(), data::fileErrorText(ENOENT));
        QVERIFY(out.tempPath().isEmpty());
    }

    // A real full disk: the write is refused with the reason, nothing of it stays,
    // and the earlier file is unchanged.
    void aFullDiskIsToldAndKeepsTheEarlierFile()
    {
        testing::FullDisk disk;
        if (!disk.ok())
            QSKIP("a small file system cannot be mounted here (needs root)");
        const QString target = disk.path() + u"/报表.pdf"_s;
        writeFile(target, "earlier", 0640);
        QVERIFY(disk.fill(8192));

        data::SafeFileWrite out(target);
        QVERIFY(out.open());
        QVERIFY(!out.write(QByteArray(64 * 1024, 'p')));
        QCOMPARE(out.reason(), data::fileErrorText(ENOSPC));
        QCOMPARE(out.error(), u"无法写入文件“%1”（磁盘空间不足）。"_s.arg(QDir::toNativeSeparators(target)));
        QVERIFY(!out.commit());
        QCOMPARE(disk.entries(), QStringList { u"报表.pdf"_s });
        QCOMPARE(readFile(target), QByteArray("earlier"));
        QCOMPARE(modeOf(target), mode_t(0640));
    }

    void foldersAreMadePrivateAndFoundOnesKeepTheirMode()
    {
        QTemporaryDir dir;
        const QString found = dir.filePath(u"程序"_s);
        QVERIFY(QDir().mkdir(found));
        QCOMPARE(::chmod(QFile::encodeName(found).constData(), 0755), 0);

        QString why;
        QVERIFY2(data::makeFolder(found + u"/数据备份/20261212"_s, &why), qPrintable(why));
        QCOMPARE(modeOf(found), mode_t(0755));
        QCOMPARE(modeOf(found + u"/数据备份"_s), mode_t(0700));
        QCOMPARE(modeOf(found + u"/数据备份/20261212"_s), mode_t(0700));
        QVERIFY(data::makeFolder(found + u"/数据备份"_s)); // already there: fine, left alone
        QCOMPARE(modeOf(found + u"/数据备份"_s), mode_t(0700));

        // A file in the way is a failure with its reason.
        writeFile(found + u"/导出"_s, "x", 0600);
        QVERIFY(!data::makeFolder(found + u"/导出"_s, &why));
        QCOMPARE(why, data::fileErrorText(ENOTDIR));
        QVERIFY(!data::makeFolder(found + u"/导出/2026"_s, &why));
        QCOMPARE(why, data::fileErrorText(ENOTDIR));
    }

    // The database files: a new trfp.mdb, a copy in blocks, a backup that replaces
    // an earlier one.
    void theDatabaseFilesArePrivate()
    {
        testing::TempProgram t;
        QCOMPARE(modeOf(t.dbPath()), mode_t(0600));

        QString why;
        const QString copy = t.dir.filePath(u"copy.mdb"_s);
        QVERIFY2(data::copyInBlocks(t.dbPath(), copy, 4096, {}, &why), qPrintable(why));
        QCOMPARE(modeOf(copy), mode_t(0600));

        const QString backup = t.dir.filePath(u"backup.mdb"_s);
        QVERIFY2(t.app->connection().backupTo(backup, {}), qPrintable(t.app->connection().lastError()));
        QCOMPARE(modeOf(backup), mode_t(0600));
        QCOMPARE(::chmod(QFile::encodeName(backup).constData(), 0640), 0);
        QVERIFY2(t.app->connection().backupTo(backup, {}), qPrintable(t.app->connection().lastError()));
        QCOMPARE(modeOf(backup), mode_t(0640));
    }

    // A backup onto a full disk is told as such, leaves no .part and keeps the
    // earlier copy.
    void aBackupOntoAFullDiskKeepsTheEarlierCopy()
    {
        testing::FullDisk disk;
        if (!disk.ok())
            QSKIP("a small file system cannot be mounted here (needs root)");
        testing::TempProgram t;
        const QString target = disk.path() + u"/trfp.mdb"_s;
        writeFile(target, "earlier copy", 0600);
        QVERIFY(disk.fill(8192));
        QVERIFY(QFileInfo(t.dbPath()).size() > 8192);

        QVERIFY(!t.app->connection().backupTo(target, {}));
        QCOMPARE(t.app->connection().lastError(),
            u"无法写入文件“%1”（磁盘空间不足）。"_s.arg(QDir::toNativeSeparators(target)));
        QCOMPARE(disk.entries(), QStringList { u"trfp.mdb"_s });
        QCOMPARE(readFile(target), QByteArray("earlier copy"));
    }
};

QTEST_GUILESS_MAIN(TestFileSafety)
#include "test_filesafety.moc"
