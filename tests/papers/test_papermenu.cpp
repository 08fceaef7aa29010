// 打印&R in the detail window: its menu of the three papers, and what a paper reads
// of the car the window stands on, the changes not yet stored included.
#include "cars/cardetailwindow.h"
#include "cars/carfixture.h"
#include "papers/papers.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestPaperMenu : public QObject {
    Q_OBJECT

private slots:
    void menuOpensThePaperOfTheCurrentCar()
    {
        carstest::Fixture f;
        QVERIFY(f.ok);
        f.addCar({ { u"名称"_s, u"宝马320i"_s }, { u"卖出价格"_s, 200000.0 } });
        f.addCar({ { u"名称"_s, u"帕萨特"_s }, { u"卖出价格"_s, 123500.0 }, { u"客户欠款"_s, 3500.0 } });
        QVERIFY(f.listCars());
        cars::CarDetailWindow form(*f.filter, f.app->brands(), f.app->optionLists(), f.app->photos());
        form.showCar();
        form.nextCar();
        QCOMPARE(form.edit(u"名称"_s)->text(), u"帕萨特"_s);

        QCOMPARE(form.printButton()->text(), u"打印&R"_s);
        // Its mnemonic is its own: Alt+P still goes to 上一辆.
        QCOMPARE(QKeySequence::mnemonic(form.printButton()->text()), QKeySequence(Qt::ALT | Qt::Key_R));
        const QList<QAction*> entries = form.printButton()->menu()->actions();
        QStringList titles;
        for (QAction* a : entries)
            titles << a->text();
        QCOMPARE(titles, (QStringList { u"车辆档案"_s, u"二手车买卖合同"_s, u"收款收据"_s }));

        QSignalSpy asked(&form, &cars::CarDetailWindow::paperRequested);
        for (int i = 0; i < entries.size(); ++i) {
            entries[i]->trigger();
            QCOMPARE(asked.size(), i + 1);
            QCOMPARE(papers::paperTitle(papers::Paper(asked.last().at(0).toInt())), titles[i]);
        }

        // A buyer typed but not yet stored is on the paper.
        QLineEdit* buyer = form.edit(u"客户名称1"_s);
        QVERIFY(buyer);
        buyer->setFocus();
        buyer->insert(u"李卫东"_s); // as typing or a paste does
        const papers::PaperData d
            = papers::readPaperData(f.app->cars(), f.app->settings(), f.app->photos(), false, QDate(2026, 12, 13));
        QCOMPARE(d.car.value(u"名称"_s).toString(), u"帕萨特"_s);
        QCOMPARE(d.car.value(u"客户名称1"_s).toString(), u"李卫东"_s);
        QCOMPARE(papers::receivedAmount(d.car), std::optional<double>(120000.0));
        QVERIFY(!d.showCosts);
    }
};

QTEST_MAIN(TestPaperMenu)
#include "test_papermenu.moc"
