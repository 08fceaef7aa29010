// The three windows render to PNG with a filled-in car (into $SHOTS_DIR when set,
// for looking at them).
#include "carfixture.h"
#include "detailscreens.h"
#include "ui/skin.h"

#include <QApplication>

#include <QImage>

using namespace Qt::StringLiterals;

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void rendersTheDetailWindows()
    {
        carstest::Fixture f;
        QVERIFY(f.ok);
        ui::applySkin(*qApp); // the program's look
        const QString out
            = qEnvironmentVariableIsSet("SHOTS_DIR") ? qEnvironmentVariable("SHOTS_DIR") : f.dir.filePath(u"shots"_s);
        QVERIFY(screenshots::renderDetailWindows(*f.app, *f.filter, out));
        for (const QString& name : { u"cardetail.png"_s, u"photoviewer.png"_s, u"optionlists.png"_s }) {
            const QImage img(out + u'/' + name);
            QVERIFY2(!img.isNull(), qPrintable(name));
            QVERIFY(img.width() > 300 && img.height() > 200);
        }
        // The sample car went in with its photos.
        QCOMPARE(f.rows(u"select count(*) from qctp"_s).value(0).value(0).toInt(), 6);
    }
};

QTEST_MAIN(TestScreens)
#include "test_screens.moc"
