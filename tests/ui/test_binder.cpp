// The field bindings on their own: what a bound widget shows, what the user's typing
// stores, and that loading a row is never taken for the user's edit.
#include "support/tempfolder.h"
#include "ui/binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using data::Query;
using data::TextFormat;
using testing::TempProgram;

class TestBinder : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;
    std::unique_ptr<Query> q;
    std::unique_ptr<QWidget> form;
    QLineEdit* name = nullptr;
    QLineEdit* price = nullptr;
    QLineEdit* soldAt = nullptr;
    QLineEdit* soldOn = nullptr;
    QPlainTextEdit* note = nullptr;
    QComboBox* seller = nullptr;
    ui::Binder* binder = nullptr;

    QString tool(const QString& sql) const { return testing::sqlite3Tool(t->dbPath(), sql); }

    // Types text into a line edit as a user would, replacing what it holds.
    static void retype(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Text an input method hands to a line edit, replacing what it holds (marks
    // like U+202E arrive this way or pasted, never as a key).
    static void commit(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->clear();
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(e, &event);
    }

private slots:
    void init()
    {
        t = std::make_unique<TempProgram>();
        QVERIFY(t->exec(u"insert into cust_sp (id, 名称, 汽车备注, 购车价格, 卖出日期, 业务员) values "
                        "(1, '宝马525Li', 'x' || char(13, 10) || 'y', 0.1 + 0.2, '2011-08-02 00:00:00', '张伟'), "
                        "(2, '奥迪A4L', NULL, 152000, '2011-08-02 16:45:00', '李娜')"_s));
        q = std::make_unique<Query>(&t->app->connection());
        q->setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q->open());

        form = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(form.get());
        layout->addWidget(name = new QLineEdit);
        layout->addWidget(price = new QLineEdit);
        layout->addWidget(soldAt = new QLineEdit);
        layout->addWidget(soldOn = new QLineEdit);
        layout->addWidget(note = new QPlainTextEdit);
        layout->addWidget(seller = new QComboBox);
        seller->setEditable(true);
        seller->addItems({ u"张伟"_s, u"李娜"_s, u"王芳"_s });
        binder = new ui::Binder(q.get(), form.get());
        binder->bind(name, u"名称"_s);
        binder->bind(price, u"购车价格"_s, TextFormat::Number);
        binder->bind(soldAt, u"卖出日期"_s, TextFormat::DateTime);
        binder->bind(soldOn, u"卖出日期"_s, TextFormat::Date);
        binder->bind(note, u"汽车备注"_s);
        binder->bind(seller, u"业务员"_s);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        form.reset();
        q.reset();
        t.reset();
    }

    void fieldsShowTheCurrentRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("nameText");
        QTest::addColumn<QString>("priceText");
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<QString>("sellerText");
        // 0.1 + 0.2 without its binary tail.
        QTest::newRow("first") << 0 << u"宝马525Li"_s << u"0.3"_s << u"x\ny"_s << u"张伟"_s;
        QTest::newRow("second") << 1 << u"奥迪A4L"_s << u"152000"_s << QString() << u"李娜"_s;
    }
    void fieldsShowTheCurrentRow()
    {
        QFETCH(int, row);
        QVERIFY(q->moveTo(1 - row));
        QVERIFY(q->moveTo(row));
        QTEST(name->text(), "nameText");
        QTEST(price->text(), "priceText");
        QTEST(note->toPlainText(), "noteText");
        QTEST(seller->currentText(), "sellerText");
    }

    // A date-and-time field leaves out a midnight time; a date field shows the date part.
    void dateFieldsShowTheirForm_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("dateTimeText");
        QTest::addColumn<QString>("dateText");
        QTest::newRow("date") << u"2011-08-02"_s << u"2011-08-02"_s << u"2011-08-02"_s;
        QTest::newRow("date and time") << u"2011-08-02 16:45:00"_s << u"2011-08-02 16:45:00"_s << u"2011-08-02"_s;
        QTest::newRow("midnight") << u"2011-08-02 00:00:00"_s << u"2011-08-02"_s << u"2011-08-02"_s;
        QTest::newRow("none") << QString() << QString() << QString();
    }
    void dateFieldsShowTheirForm()
    {
        QFETCH(QString, stored);
        QFETCH(QString, dateTimeText);
        QFETCH(QString, dateText);
        QVERIFY(t->exec(u"update cust_sp set 卖出日期 = %1 where id = 2"_s.arg(
            stored.isNull() ? u"NULL"_s : u'\'' + stored + u'\'')));
        QVERIFY(q->reopen());
        QVERIFY(q->moveTo(1));
        QCOMPARE(soldAt->text(), dateTimeText);
        QCOMPARE(soldOn->text(), dateText);
    }

    void typedDatesAreShownAsStored()
    {
        retype(soldAt, u"2024/3/5 00:00"_s);
        QCOMPARE(soldAt->text(), u"2024/3/5 00:00"_s); // as typed while pending
        QVERIFY(q->post());
        QCOMPARE(tool(u"select 卖出日期 from cust_sp where id=1"_s), u"2024-03-05"_s);
        QCOMPARE(soldAt->text(), u"2024-03-05"_s);
        QCOMPARE(soldOn->text(), u"2024-03-05"_s);
        retype(soldAt, u"2024.3.5 9:30"_s);
        QVERIFY(q->post());
        QCOMPARE(soldAt->text(), u"2024-03-05 09:30:00"_s);
    }

    // Moves, reopening, reading back and values set by the program refill the fields;
    // none of it is the user's edit, and none of it starts editing the row.
    void loadingIsNotAnEdit()
    {
        QSignalSpy edited(binder, &ui::Binder::edited);
        QSignalSpy loaded(binder, &ui::Binder::loaded);
        QVERIFY(q->moveTo(1));
        QCOMPARE(name->text(), u"奥迪A4L"_s);
        QCOMPARE(note->toPlainText(), QString());
        QVERIFY(q->moveTo(0));
        QCOMPARE(note->toPlainText(), u"x\ny"_s);
        QVERIFY(q->reopen());
        QVERIFY(q->save());
        QVERIFY(q->next());
        QCOMPARE(seller->currentText(), u"李娜"_s);
        QVERIFY(loaded.count() >= 4);
        QCOMPARE(edited.count(), 0);
        QCOMPARE(q->state(), Query::Browse);
        QVERIFY(!q->isModified());

        // A value the program sets shows in its field, and is still not the user's edit.
        QVERIFY(q->setValue(u"汽车备注"_s, u"第一行\r\n第二行"_s));
        QCOMPARE(note->toPlainText(), u"第一行\n第二行"_s);
        QVERIFY(q->setValue(u"购车价格"_s, 0.1 + 0.2));
        QCOMPARE(price->text(), u"0.3"_s);
        QCOMPARE(edited.count(), 0);
        QCOMPARE(q->value(u"汽车备注"_s).toString(), u"第一行\r\n第二行"_s);
        q->cancel();
        QCOMPARE(note->toPlainText(), QString());
        QCOMPARE(edited.count(), 0);
        QCOMPARE(q->state(), Query::Browse);
    }

    void typingIsAnEdit()
    {
        QSignalSpy edited(binder, &ui::Binder::edited);
        retype(name, u"宝马"_s);
        QCOMPARE(q->state(), Query::Edit);
        QCOMPARE(q->value(u"名称"_s).toString(), u"宝马"_s);
        QCOMPARE(edited.count(), 2);
        QCOMPARE(edited.last().at(0).toString(), u"名称"_s);
        QVERIFY(q->moveTo(1)); // stores the row left
        QCOMPARE(tool(u"select 名称 from cust_sp where id=1"_s), u"宝马"_s);
        QCOMPARE(name->text(), u"奥迪A4L"_s);
    }

    void plainTextLineBreaksAreStoredAsCrLf()
    {
        QVERIFY(q->moveTo(1));
        note->setFocus();
        QTest::keyClicks(note, u"a"_s);
        QTest::keyClick(note, Qt::Key_Return);
        QTest::keyClicks(note, u"b"_s);
        QCOMPARE(note->toPlainText(), u"a\nb"_s);
        QCOMPARE(q->value(u"汽车备注"_s).toString(), u"a\r\nb"_s);
        QVERIFY(q->post());
        QCOMPARE(tool(u"select hex(汽车备注) from cust_sp where id=2"_s), u"610D0A62"_s);
        QCOMPARE(note->toPlainText(), u"a\nb"_s); // read back, shown the same

        // Typing at the end of a stored two-line text keeps its CR LF.
        QVERIFY(q->moveTo(0));
        note->moveCursor(QTextCursor::End);
        QTest::keyClicks(note, u"z"_s);
        QCOMPARE(q->value(u"汽车备注"_s).toString(), u"x\r\nyz"_s);
        QVERIFY(q->post());
        QCOMPARE(tool(u"select hex(汽车备注) from cust_sp where id=1"_s), u"780D0A797A"_s);
    }

    // What a field keeps of typed or pasted text: no control characters and no
    // bidirectional marks that make a name display as another.
    void typedTextDropsControlsAndBidiMarks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line"); // kept by a single-line field
        QTest::addColumn<QString>("lines"); // kept by a multi-line field
        QTest::newRow("plain") << u"宝马 525Li"_s << u"宝马 525Li"_s << u"宝马 525Li"_s;
        QTest::newRow("right-to-left override") << u"张\u202E伟gpj.exe"_s << u"张伟gpj.exe"_s << u"张伟gpj.exe"_s;
        QTest::newRow("embeddings and their end") << u"\u202Aa\u202Bb\u202Cc\u202Dd"_s << u"abcd"_s << u"abcd"_s;
        QTest::newRow("isolates") << u"\u2066a\u2067b\u2068c\u2069"_s << u"abc"_s << u"abc"_s;
        QTest::newRow("C0 controls") << u"a\u0000b\u0007c\u001Bd"_s << u"abcd"_s << u"abcd"_s;
        QTest::newRow("DEL and C1 controls") << u"a\u007Fb\u0085c\u009Fd"_s << u"abcd"_s << u"abcd"_s;
        QTest::newRow("line breaks and tab") << u"a\r\nb\tc\nd"_s << u"abcd"_s << u"a\r\nb\tc\nd"_s;
        QTest::newRow("joiners and marks kept") << u"a\u200Db\u200Ec"_s << u"a\u200Db\u200Ec"_s << u"a\u200Db\u200Ec"_s;
    }
    void typedTextDropsControlsAndBidiMarks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(QString, lines);
        QCOMPARE(ui::typedText(typed, false), line);
        QCOMPARE(ui::typedText(typed, true), lines);
    }

    void markTypedIntoAFieldIsNeitherStoredNorShown()
    {
        commit(name, u"ab\u202Ecd"_s);
        QCOMPARE(name->text(), u"abcd"_s);
        QCOMPARE(name->cursorPosition(), 4); // typing goes on where it was
        QCOMPARE(q->value(u"名称"_s).toString(), u"abcd"_s);

        commit(seller->lineEdit(), u"王\u2067芳"_s);
        QCOMPARE(seller->currentText(), u"王芳"_s);
        QCOMPARE(q->value(u"业务员"_s).toString(), u"王芳"_s);

        // Pasted into the remarks: the marks go, the line breaks and tab stay.
        note->setFocus();
        note->selectAll();
        note->insertPlainText(u"甲\t乙\u202E\n丙\u0001"_s);
        QCOMPARE(note->toPlainText(), u"甲\t乙\n丙"_s);
        QCOMPARE(q->value(u"汽车备注"_s).toString(), u"甲\t乙\r\n丙"_s);
        QVERIFY(q->post());
        QCOMPARE(tool(u"select hex(名称 || '|' || 业务员 || '|' || 汽车备注) from cust_sp where id=1"_s),
            QString::fromLatin1(u"abcd|王芳|甲\t乙\r\n丙"_s.toUtf8().toHex().toUpper()));
    }

    void typedNumbersStayAsTyped()
    {
        retype(price, u"1.50"_s);
        QCOMPARE(price->text(), u"1.50"_s);
        QCOMPARE(q->value(u"购车价格"_s), QVariant(u"1.50"_s));
        QVERIFY(q->post());
        QCOMPARE(price->text(), u"1.5"_s); // as stored, once read back

        retype(price, u"abc"_s);
        QVERIFY(!q->post());
        QCOMPARE(price->text(), u"abc"_s); // left for the user to mend
        QCOMPARE(tool(u"select 购车价格 from cust_sp where id=1"_s), u"1.5"_s);
    }

    void typingIntoAnEmptyResultStartsANewRow()
    {
        q->setSql({ u"select * from cust_sp where id = 99"_s });
        QVERIFY(q->open());
        QCOMPARE(name->text(), QString());
        retype(name, u"新车"_s);
        QCOMPARE(q->state(), Query::Insert);
        QCOMPARE(q->rowCount(), 1);
        QCOMPARE(name->text(), u"新车"_s); // the row it started did not wipe the typing
        QCOMPARE(q->value(u"名称"_s).toString(), u"新车"_s);
        QVERIFY(q->post());
        QCOMPARE(tool(u"select count(*) from cust_sp where 名称='新车'"_s), u"1"_s);
    }

    // The detail window fills its drop-down lists from the option lists at any time.
    void refillingAComboListIsNotAnEdit()
    {
        QSignalSpy edited(binder, &ui::Binder::edited);
        seller->clear();
        seller->addItems({ u"王芳"_s, u"赵磊"_s });
        seller->setCurrentIndex(0);
        QCOMPARE(edited.count(), 0);
        QCOMPARE(q->state(), Query::Browse);
        QCOMPARE(q->value(u"业务员"_s).toString(), u"张伟"_s);
        // Loading the row puts the stored value back.
        QVERIFY(q->moveTo(1));
        QVERIFY(q->moveTo(0));
        QCOMPARE(seller->currentText(), u"张伟"_s);
        QCOMPARE(edited.count(), 0);

        // Picking from the list and typing are the user's.
        seller->setFocus();
        QTest::keyClick(seller, Qt::Key_Down);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(q->value(u"业务员"_s).toString(), seller->currentText());
        QVERIFY(seller->currentText() != u"张伟"_s);
        retype(seller->lineEdit(), u"钱"_s);
        QCOMPARE(q->value(u"业务员"_s).toString(), u"钱"_s);
        QVERIFY(q->post());
        QCOMPARE(tool(u"select 业务员 from cust_sp where id=1"_s), u"钱"_s);
    }

    void checkBoxShowsNullAsUndetermined()
    {
        QVERIFY(t->exec(u"insert into 销货单位 (中文名称, 是否按客户) values ('车行', NULL)"_s));
        Query settings(&t->app->connection());
        settings.setSql({ u"select * from 销货单位"_s });
        QVERIFY(settings.open());
        ui::Binder b(&settings);
        QCheckBox box;
        b.bind(&box, u"是否按客户"_s);
        QSignalSpy edited(&b, &ui::Binder::edited);
        QCOMPARE(box.checkState(), Qt::PartiallyChecked);
        QCOMPARE(settings.state(), Query::Browse);
        box.click();
        QCOMPARE(box.checkState(), Qt::Checked);
        QCOMPARE(edited.count(), 1);
        QVERIFY(settings.post());
        QCOMPARE(tool(u"select 是否按客户 from 销货单位"_s), u"1"_s);
        box.click();
        QCOMPARE(box.checkState(), Qt::Unchecked);
        QVERIFY(settings.post());
        QCOMPARE(tool(u"select 是否按客户 from 销货单位"_s), u"0"_s);
        QVERIFY(settings.reopen());
        QCOMPARE(box.checkState(), Qt::Unchecked);
        QCOMPARE(edited.count(), 2);
    }
};

QTEST_MAIN(TestBinder)
#include "test_binder.moc"
