#include "ui/scripteddialogs.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The scripted dialogs are what every window test relies on: check they record and answer.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void recordsAndAnswers()
    {
        ui::ScriptedDialogs d;
        QCOMPARE(&ui::dialogs(), static_cast<ui::Dialogs*>(&d));
        d.answers << true;
        QVERIFY(ui::dialogs().ask(nullptr, u"信息"_s, u"删除吗?"_s));
        QVERIFY(!ui::dialogs().ask(nullptr, u"信息"_s, u"再删吗?"_s)); // empty queue answers No
        ui::showError(nullptr, u"磁盘已满"_s);
        QCOMPARE(d.shown.size(), 3);
        QCOMPARE(d.lastShown().icon, ui::Icon::Critical);
        QCOMPARE(d.lastText(), u"磁盘已满"_s);
        QVERIFY(!ui::dialogs().getText(nullptr, u"新增类别"_s, u"请输入汽车类别："_s).has_value());
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
