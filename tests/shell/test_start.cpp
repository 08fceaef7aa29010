// The start of the program: the command line, and the folder that holds the data
// (beside a portable copy, the user's data folder for an installed or read-only
// copy, or --data), shown in the status bar whichever it is.
#include "data/fileconditions.h"
#include "shell/datafolder.h"
#include "shell/mainwindow.h"
#include "shell/program.h"
#include "shell/startoptions.h"

#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using shell::DataPlace;
using Action = shell::StartOptions::Action;

Q_DECLARE_METATYPE(DataPlace)
Q_DECLARE_METATYPE(Action)

namespace {

unsigned modeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QString slash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

class TestStart : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    QString programFolder; // a portable copy's folder, or an installed copy's usr/bin
    QString userFolder; // ~/.local/share/carsales of a home that has no .local yet

    QString at(const QString& relative) const { return root->filePath(relative); }

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        userFolder = at(u"home/.local/share/carsales"_s);
        QVERIFY(QDir().mkpath(at(u"home"_s)));
    }
    void cleanup() { root.reset(); }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("dataFolder");
        QTest::addColumn<QString>("named"); // what the refusal quotes

        QTest::newRow("nothing") << QStringList {} << Action::Run << QString() << QString();
        QTest::newRow("--data DIR") << QStringList { u"--data"_s, u"/mnt/车行数据"_s } << Action::Run
                                    << u"/mnt/车行数据"_s << QString();
        QTest::newRow("--data=DIR") << QStringList { u"--data=../数据"_s } << Action::Run << u"../数据"_s << QString();
        QTest::newRow("Qt's own options pass")
            << QStringList { u"-platform"_s, u"offscreen"_s, u"--data"_s, u"d"_s, u"-reverse"_s } << Action::Run
            << u"d"_s << QString();
        for (const auto& help : { u"--help"_s, u"-h"_s })
            QTest::addRow("%s", qPrintable(help))
                << QStringList { u"--data"_s, u"d"_s, help } << Action::Help << QString() << QString();
        for (const auto& version : { u"--version"_s, u"-v"_s })
            QTest::addRow("%s", qPrintable(version))
                << QStringList { version } << Action::Version << QString() << QString();
        QTest::newRow("--data without a folder")
            << QStringList { u"--data"_s } << Action::Refuse << QString() << u"--data"_s;
        QTest::newRow("--data= empty") << QStringList { u"--data="_s } << Action::Refuse << QString() << u"--data"_s;
        QTest::newRow("unknown option") << QStringList { u"--folder"_s, u"x"_s } << Action::Refuse << QString()
                                        << u"--folder"_s;
        QTest::newRow("unknown before --help")
            << QStringList { u"-x"_s, u"--help"_s } << Action::Refuse << QString() << u"-x"_s;
        QTest::newRow("a bare word") << QStringList { u"trfp.mdb"_s } << Action::Refuse << QString() << u"trfp.mdb"_s;
        QTest::newRow("Qt option without its value")
            << QStringList { u"-platform"_s } << Action::Refuse << QString() << u"-platform"_s;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(Action, action);
        QFETCH(QString, dataFolder);
        QFETCH(QString, named);
        args.prepend(u"/usr/bin/carsales"_s);
        const auto options = shell::parseStartOptions(args);
        QCOMPARE(options.action, action);
        QCOMPARE(options.dataFolder, dataFolder);
        QCOMPARE(options.error.isEmpty(), named.isEmpty());
        if (!named.isEmpty())
            QVERIFY2(options.error.contains(u"“"_s + named + u"”"_s), qPrintable(options.error));
    }

    void helpNamesEveryOption()
    {
        const QString help = shell::helpText();
        QVERIFY(help.startsWith(u"用法：carsales"_s));
        for (const auto& option : { u"--data <文件夹>"_s, u"-h, --help"_s, u"-v, --version"_s })
            QVERIFY2(help.contains(option), qPrintable(option));
        QVERIFY(shell::versionText().contains(u"版本"_s));
    }

    // The three places, and the first start making trfp.mdb in the one chosen:
    // the status bar names that file.
    void dataLivesInItsPlace_data()
    {
        QTest::addColumn<QString>("layout"); // portable, installed, read-only, read-only with data
        QTest::addColumn<QString>("chosen"); // --data, relative to the temporary root
        QTest::addColumn<DataPlace>("place");

        QTest::newRow("writable program folder") << u"portable"_s << QString() << DataPlace::ProgramFolder;
        QTest::newRow("read-only program folder") << u"read-only"_s << QString() << DataPlace::UserFolder;
        QTest::newRow("--data") << u"portable"_s << u"第二块盘/车行数据"_s << DataPlace::Chosen;
        QTest::newRow("--data beside a read-only program")
            << u"read-only"_s << u"第二块盘/车行数据"_s << DataPlace::Chosen;
        // Root writes /usr/bin too: the package's file tree says it is installed.
        QTest::newRow("installed, writable") << u"installed"_s << QString() << DataPlace::UserFolder;
        // A copy on a read-only share keeps showing its own data.
        QTest::newRow("read-only program folder holding trfp.mdb")
            << u"read-only with data"_s << QString() << DataPlace::ProgramFolder;
    }
    void dataLivesInItsPlace()
    {
        QFETCH(QString, layout);
        QFETCH(QString, chosen);
        QFETCH(DataPlace, place);

        programFolder = at(layout == u"installed"_s ? u"usr/bin"_s : u"程序"_s);
        QVERIFY(QDir().mkpath(programFolder));
        if (layout == u"installed"_s) {
            QVERIFY(QDir().mkpath(at(u"usr/share/applications"_s)));
            QFile entry(at(u"usr/share/applications/carsales.desktop"_s));
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
        if (layout == u"read-only with data"_s) {
            data::AppData earlier(programFolder);
            QCOMPARE(earlier.openDatabase(), data::Connection::Result::Created);
        }
        std::unique_ptr<testing::Unwritable> locked;
        if (layout.startsWith(u"read-only"_s)) {
            locked = std::make_unique<testing::Unwritable>(programFolder);
            if (!locked->ok())
                QSKIP("cannot make the program folder unwritable here");
        }

        const QString expected = slash(place == DataPlace::ProgramFolder ? programFolder
                : place == DataPlace::UserFolder                         ? userFolder
                                                                         : at(chosen));
        // --data is taken relative to the current folder.
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root->path()));
        const shell::DataFolder folder = shell::chooseDataFolder(programFolder, chosen, userFolder);
        QVERIFY(QDir::setCurrent(cwd));
        QVERIFY2(folder.ok(), qPrintable(folder.error));
        QCOMPARE(folder.place, place);
        QCOMPARE(folder.path, expected);

        // Folders made for the data, and those missing above them, are the user's alone.
        if (place == DataPlace::UserFolder)
            for (const auto& made : { userFolder, at(u"home/.local"_s), at(u"home/.local/share"_s) })
                QCOMPARE(modeOf(made), 0700u);
        if (place == DataPlace::Chosen)
            for (const auto& made : { at(chosen), at(u"第二块盘"_s) })
                QCOMPARE(modeOf(made), 0700u);
        if (place != DataPlace::UserFolder)
            QVERIFY(!QFileInfo::exists(userFolder));

        // The first start makes trfp.mdb there and nowhere else.
        shell::Program program(folder.path);
        QVERIFY2(program.isReady(), qPrintable(program.error()));
        const QString file = expected + u"trfp.mdb"_s;
        QVERIFY(QFileInfo::exists(file));
        if (place != DataPlace::ProgramFolder)
            QVERIFY(!QFileInfo::exists(QDir(programFolder).filePath(u"trfp.mdb"_s)));
        auto* label = program.mainWindow()->statusBar()->findChild<QLabel*>(u"databaseLabel"_s);
        QVERIFY(label);
        QCOMPARE(label->toolTip(), QDir::toNativeSeparators(file));
    }

    // A folder that cannot be made is named in the refusal; nothing starts on it.
    void refusesAFolderItCannotMake_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("blocked"); // a file standing where a folder must go

        QTest::newRow("--data names a file") << u"车行数据"_s << u"车行数据"_s;
        QTest::newRow("--data under a file") << u"盘/车行数据"_s << u"盘"_s;
        QTest::newRow("no user data folder") << QString() << u"home/.local"_s;
    }
    void refusesAFolderItCannotMake()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, blocked);
        // An installed copy, so the user's data folder is the one wanted without --data.
        programFolder = at(u"usr/bin"_s);
        QVERIFY(QDir().mkpath(programFolder));
        QVERIFY(QDir().mkpath(at(u"usr/share/applications"_s)));
        QFile entry(at(u"usr/share/applications/carsales.desktop"_s));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        QFile file(at(blocked));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const auto folder
            = shell::chooseDataFolder(programFolder, chosen.isEmpty() ? QString() : at(chosen), userFolder);
        QVERIFY(!folder.ok());
        const QString named = chosen.isEmpty() ? userFolder : at(chosen);
        QVERIFY2(folder.error.contains(QDir::toNativeSeparators(slash(named))), qPrintable(folder.error));
        QVERIFY(QFileInfo(at(blocked)).isFile());
    }
};

QTEST_MAIN(TestStart)
#include "test_start.moc"
