// The small stores and the program's data object, each on a fresh database of
// either engine.
#include "support/enginefixture.h"

#include <QTest>

using namespace Qt::StringLiterals;
using data::Query;

// Each test runs once per engine row set up in initTestCase_data. init builds a fresh database for
// that engine and cleanup drops it.
class TestStores : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EngineDatabase> db;

    data::AppData& app() { return db->app(); }
    // tool and list read through the fixture rather than through the stores under test, so the
    // checks see what was really stored.
    QString tool(const QString& sql) { return db->look(sql); }
    // The rows another program reads, joined by commas.
    QString list(const QString& sql) { return db->rows(sql).join(u','); }
    // Brands are listed in key order and cars in id order; the expected strings below follow these
    // orders.
    QString brandNames() { return list(u"select 客户名称 from cust order by psid"_s); }
    QString carBrands() { return list(u"select 客户名称 from cust_sp order by id"_s); }

private slots:
    void initTestCase_data() { testing::addEngineRows(); }
    void init() { ENGINE_DATABASE_FOR_ROW(db); }
    void cleanup() { db.reset(); }

    // --- brands --------------------------------------------------------------------

    void brandsAddListMoveAndRemove()
    {
        auto& brands = app().brands();
        // A fresh database has no brands.
        QCOMPARE(brands.all()->size(), 0);
        const auto german = brands.add(0, u"德系"_s);
        QVERIFY(german && *german > 0);
        const auto vw = brands.add(*german, u"大众"_s);
        // A quote and a percent sign in the name check that the text is stored exactly as given.
        const auto odd = brands.add(0, u"路虎'揽胜 100%"_s);
        QVERIFY(vw && odd);
        // A row inserted without FatherId reads back with a null parent, while add stores 0 for a
        // top-level brand.
        QVERIFY(db->exec(u"insert into cust (客户名称) values ('无上级')"_s));

        const auto all = brands.all();
        QVERIFY(all);
        QCOMPARE(all->size(), 4);
        QCOMPARE(all->at(0).key, *german);
        QCOMPARE(all->at(0).parent.isNull(), false);
        QCOMPARE(all->at(0).parent.toLongLong(), 0);
        QCOMPARE(all->at(1).parent.toLongLong(), *german);
        QCOMPARE(all->at(1).name, u"大众"_s);
        QCOMPARE(all->at(2).name, u"路虎'揽胜 100%"_s);
        QVERIFY(all->at(3).parent.isNull());

        // hasChildren answers with an optional, so a false answer and a failed query are different
        // results.
        QCOMPARE(brands.hasChildren(*german), std::optional<bool>(true));
        QCOMPARE(brands.hasChildren(*vw), std::optional<bool>(false));
        // Moving the second brand under the quoted one leaves the first brand without children.
        QVERIFY(brands.move(*vw, *odd));
        QCOMPARE(brands.hasChildren(*german), std::optional<bool>(false));
        QCOMPARE(brands.hasChildren(*odd), std::optional<bool>(true));
        QCOMPARE(tool(u"select FatherId from cust where psid=%1"_s.arg(*vw)), QString::number(*odd));
        // A changed brand keeps its place: the list comes in key order, not in the
        // order the engine happens to keep rows in.
        QVERIFY(brands.move(*german, 0));
        const auto moved = brands.all();
        QVERIFY(moved);
        QList<qint64> keys;
        for (const auto& b : *moved)
            keys << b.key;
        QVERIFY(std::is_sorted(keys.begin(), keys.end()));

        // After the remove, the three brands left are listed in key order and lastError is empty.
        QVERIFY(brands.remove(*vw));
        QCOMPARE(brandNames(), u"德系,路虎'揽胜 100%,无上级"_s);
        QCOMPARE(brands.lastError(), QString());

        // The names for the brand list: each once.
        QVERIFY(brands.add(*odd, u"德系"_s));
        const auto names = brands.names();
        QVERIFY(names);
        QCOMPARE(names->size(), 3);
        QCOMPARE(names->count(u"德系"_s), 1);
    }

    void brandRenameChangesTheBrandAndOnlyItsCars()
    {
        auto& brands = app().brands();
        const qint64 vw = *brands.add(0, u"大众"_s);
        const qint64 pct = *brands.add(0, u"100%"_s);
        QVERIFY(db->exec(u"insert into cust_sp (id, 客户名称) values (1, '大众'), (2, '丰田'), (3, '大众汽车'), "
                         "(4, '大众'), (5, '1000'), (6, '100%')"_s));
        // Cars match the old name exactly: the two exact rows are renamed, while the longer name
        // that only starts with it is left alone.
        QVERIFY2(brands.rename(vw, u"大众"_s, u"上汽'大众"_s), qPrintable(brands.lastError()));
        QCOMPARE(brandNames(), u"上汽'大众,100%"_s);
        QCOMPARE(carBrands(), u"上汽'大众,丰田,大众汽车,上汽'大众,1000,100%"_s);
        // A % in the old name is no pattern.
        QVERIFY(brands.rename(pct, u"100%"_s, u"百分百"_s));
        QCOMPARE(carBrands(), u"上汽'大众,丰田,大众汽车,上汽'大众,1000,百分百"_s);
        // After the rename no car is left under the old names.
        QCOMPARE(brands.hasCars(u"百分百"_s), std::optional<bool>(true));
        QCOMPARE(brands.hasCars(u"大众"_s), std::optional<bool>(false));
        QCOMPARE(brands.hasCars(u"100%"_s), std::optional<bool>(false));

        // Latin letters in other case are the same brand, as the file compares them;
        // full-width ones are not.
        const qint64 bmw = *brands.add(0, u"BMW"_s);
        // Two cars in other ASCII case and one in full-width letters.
        QVERIFY(db->exec(u"insert into cust_sp (id, 客户名称) values (7, 'bmw'), (8, 'Bmw'), (9, 'ＢＭＷ')"_s));
        QCOMPARE(brands.hasCars(u"bMw"_s), std::optional<bool>(true));
        QCOMPARE(brands.hasCars(u"ｂｍｗ"_s), std::optional<bool>(false));
        // The rename takes the two ASCII case variants and leaves the full-width one.
        QVERIFY2(brands.rename(bmw, u"BMW"_s, u"宝马"_s), qPrintable(brands.lastError()));
        QCOMPARE(carBrands(), u"上汽'大众,丰田,大众汽车,上汽'大众,1000,百分百,宝马,宝马,ＢＭＷ"_s);
    }

    // The rename writes only over the name the caller read: a brand without a name
    // (read as empty text) is renamed with the cars filed under no name; a name that
    // is no longer the brand's changes nothing.
    void brandRenameOverTheNameRead()
    {
        auto& brands = app().brands();
        QVERIFY(db->exec(u"insert into cust (psid, 客户名称) values (7, NULL), (8, '丰田')"_s));
        QVERIFY(db->exec(u"insert into cust_sp (id, 客户名称) values (1, ''), (2, '丰田'), (3, NULL)"_s));
        // The brand with a null name is renamed when the caller passes a null old name. Of the
        // cars, only the one stored as '' is renamed; the NULL car stays NULL.
        QVERIFY2(brands.rename(7, QString(), u"大众"_s), qPrintable(brands.lastError()));
        QCOMPARE(brandNames(), u"大众,丰田"_s);
        // Wrapping each value in quotes tells '' apart from NULL in the joined output.
        QCOMPARE(list(u"select coalesce('''' || 客户名称 || '''', 'NULL') from cust_sp order by id"_s),
            u"'大众','丰田',NULL"_s);

        // The old name does not match the stored one, so nothing is written and the stale-data
        // message is returned.
        QVERIFY(!brands.rename(8, u"一汽丰田"_s, u"广汽丰田"_s));
        QCOMPARE(brands.lastError(), u"该资料已被其他用户修改，请刷新后再改。"_s);
        QCOMPARE(brandNames(), u"大众,丰田"_s);
        // The NULL car joins as an empty field at the end.
        QCOMPARE(carBrands(), u"大众,丰田,"_s); // the third car still without a brand
    }

    // Either statement failing leaves both tables as they were, and the connection
    // usable afterwards.
    void brandRenameIsAllOrNothing_data()
    {
        // The table whose updates the fixture makes fail with the given text.
        QTest::addColumn<QString>("table");
        QTest::newRow("the brand cannot be changed") << u"cust"_s;
        QTest::newRow("its cars cannot be changed") << u"cust_sp"_s;
    }
    void brandRenameIsAllOrNothing()
    {
        QFETCH(QString, table);
        auto& brands = app().brands();
        const qint64 vw = *brands.add(0, u"大众"_s);
        QVERIFY(db->exec(u"insert into cust_sp (客户名称) values ('大众'), ('丰田')"_s));
        QVERIFY(db->refuseUpdates(table, u"不许改"_s));
        // Whichever of the two updates fails, neither table changes, and the store's error carries
        // the failing statement's text.
        QVERIFY(!brands.rename(vw, u"大众"_s, u"上汽大众"_s));
        QVERIFY2(brands.lastError().contains(u"不许改"_s), qPrintable(brands.lastError()));
        QCOMPARE(brandNames(), u"大众"_s);
        QCOMPARE(carBrands(), u"大众,丰田"_s);

        // Once updates are allowed again, the same rename succeeds, showing the failed attempt
        // left nothing open on the connection.
        QVERIFY(db->allowUpdates(table));
        QVERIFY2(brands.rename(vw, u"大众"_s, u"上汽大众"_s), qPrintable(brands.lastError()));
        QCOMPARE(brandNames(), u"上汽大众"_s);
        QCOMPARE(carBrands(), u"上汽大众,丰田"_s);
    }

    void brandFirstContaining_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        // Two brands contain the character; the one added first is returned.
        QTest::newRow("first in table order") << u"众"_s << u"一汽大众"_s;
        QTest::newRow("blanks around are dropped") << u"  汉兰 "_s << u"丰田汉兰达"_s;
        QTest::newRow("quote") << u"路虎'揽"_s << u"路虎'揽胜"_s;
        QTest::newRow("Latin letters without case") << u"bmw"_s << u"BMW宝马"_s;
        QTest::newRow("none") << u"特斯拉"_s << QString();
        // Typed % and _ act as wildcards, as in every search box of the program.
        QTest::newRow("percent sign is a wildcard") << u"100%"_s << u"1000电动"_s;
        // "_" matches one character, so "AB1", added before "A_1", is found first.
        QTest::newRow("underscore is a wildcard") << u"A_1"_s << u"AB1"_s;
        QTest::newRow("backslash is a plain letter") << u"A\\B"_s << u"A\\B电动"_s;
    }
    void brandFirstContaining()
    {
        QFETCH(QString, text);
        QFETCH(QString, found);
        for (const auto& name : { u"一汽大众"_s, u"上汽大众"_s, u"丰田汉兰达"_s, u"路虎'揽胜"_s, u"BMW宝马"_s,
                 u"1000电动"_s, u"100%电动"_s, u"AB1"_s, u"A_1"_s, u"A\\B电动"_s })
            QVERIFY(app().brands().add(0, name));
        // The first brand changed since: still the first.
        QVERIFY(db->exec(u"update cust set 备注 = '改过' where 客户名称 = '一汽大众'"_s));
        const auto r = app().brands().firstContaining(text);
        QVERIFY(r);
        QCOMPARE(*r, found);
    }

    // Texts that differ only in the case of ASCII letters are one text on both
    // engines, as the file's NOCASE columns make them: one brand name, one option
    // name, spelt as first entered; full-width letters and pinyin-alike characters
    // stay apart. Each statement gives the same rows in the same order on either.
    void caseVariantsAreOneTextOnBothEngines()
    {
        auto& brands = app().brands();
        for (const auto& name : { u"bmw"_s, u"大众"_s, u"BMW"_s, u"ＢＭＷ"_s, u"章"_s, u"张"_s, u"Bmw"_s, u"ｂｍｗ"_s })
            QVERIFY(brands.add(0, name));
        QVERIFY(db->exec(u"insert into cust_sp (id, 客户名称) values (1, 'BMW'), (2, 'ＢＭＷ'), (3, '大众')"_s));
        const auto names = brands.names();
        QVERIFY(names);
        // The ASCII case variants collapse to the spelling added first, while full-width letters
        // and different Chinese characters each stay separate: 6 names from 8 brands.
        QCOMPARE(*names, (QStringList { u"bmw"_s, u"大众"_s, u"ＢＭＷ"_s, u"章"_s, u"张"_s, u"ｂｍｗ"_s }));
        // The ASCII search "mW" finds the lower-case brand, and the full-width search finds only
        // the full-width brand.
        QCOMPARE(brands.firstContaining(u"mW"_s), std::optional<QString>(u"bmw"_s));
        QCOMPARE(brands.firstContaining(u"ＭＷ"_s), std::optional<QString>(u"ＢＭＷ"_s));
        QCOMPARE(brands.hasCars(u"bMw"_s), std::optional<bool>(true));
        QCOMPARE(brands.hasCars(u"ｂｍｗ"_s), std::optional<bool>(false));
        QCOMPARE(brands.hasCars(u"章"_s), std::optional<bool>(false));

        // Option names, asked for by a category typed in another case.
        QVERIFY(db->exec(u"insert into zllb (zid, 资料类别) values (5, 'VIP')"_s));
        QVERIFY(db->exec(u"insert into zlmc (zid, 名称) values (5, 'Tom'), (5, '张伟'), (5, 'tom'), (5, '章伟'), "
                         "(5, 'TOM'), (5, 'Ｔｏｍ'), (1, 'tom')"_s));
        // The category is found in another case. Entries of category 1 are left out, and the ASCII
        // case variants of the name collapse to the first one entered.
        const auto options = app().optionLists().names(u"vip"_s);
        QVERIFY(options);
        QCOMPARE(*options, (QStringList { u"Tom"_s, u"张伟"_s, u"章伟"_s, u"Ｔｏｍ"_s }));

        // Accounts by name (Chinese by pinyin, before Latin letters), then by right:
        // names differing in case tie; Null first.
        QVERIFY(db->exec(u"insert into usertable (_rowkey, 用户, 权限) values (10, 'bob', '录入'), "
                         "(11, 'Alice', '录入'), (12, 'alice', '查看'), (13, '章三', '查看'), (14, '张三', '管理'), "
                         "(15, 'BOB', '查看'), (16, NULL, '查看')"_s));
        Query accounts(&app().connection());
        accounts.setSql(app().users().accountsStatement());
        QVERIFY2(accounts.open(), qPrintable(accounts.lastError()));
        QStringList listed;
        for (int r = 0; r < accounts.rowCount(); ++r)
            listed << accounts.value(r, u"用户"_s).toString() + u'/' + accounts.value(r, u"权限"_s).toString();
        QCOMPARE(listed,
            (QStringList { u"/查看"_s, u"张三/管理"_s, u"章三/查看"_s, u"Admin/管理"_s, u"alice/查看"_s,
                u"Alice/录入"_s, u"BOB/查看"_s, u"bob/录入"_s }));
        // The default Admin and 张三 both hold the admin right.
        QCOMPARE(app().users().adminCount(), std::optional<int>(2));
    }

    // --- photos and option lists ---------------------------------------------------------

    void photosOfACarAndRemovingThem()
    {
        QVERIFY(db->exec(u"insert into cust_sp (id, 名称) values (1, 'a'), (2, 'b')"_s));
        // bytesLiteral writes a blob literal in the engine's own syntax. The third photo has a
        // zero byte and a 0xff byte, to check that its bytes come back whole.
        QVERIFY(db->exec(
            u"insert into qctp (id, 图片) values (1, %1), (2, %2), (1, %3), (2, %4)"_s.arg(db->bytesLiteral("\x01"),
                db->bytesLiteral("\x02"), db->bytesLiteral(QByteArray("\x03\x00\xff", 3)), db->bytesLiteral("\x04"))));
        // An update that changes nothing must not move the photo in the list.
        QVERIFY(db->exec(u"update qctp set id = 1 where tpid = 1"_s)); // a changed photo keeps its place
        Query cars(&app().connection());
        cars.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(cars.open());
        Query photos(&app().connection());
        photos.setSql(data::PhotoStore::photosOfCar());
        // The photos follow the current car; car 1 has two.
        photos.setMaster(&cars);
        QVERIFY(photos.open());
        QCOMPARE(photos.rowCount(), 2);
        // The photos' bytes are read one at a time, by key; the list holds none.
        QVERIFY(!photos.hasColumn(u"图片"_s));
        QCOMPARE(app().photos().photo(photos.value(0, u"tpid"_s).toLongLong()), QByteArray("\x01"));
        QCOMPARE(app().photos().photo(photos.value(1, u"tpid"_s).toLongLong()), QByteArray("\x03\x00\xff", 3));
        QVERIFY(photos.isWritable());

        // Removes both photos of car 1; only car 2's rows are left.
        QVERIFY(app().photos().removeAll(cars.value(u"id"_s)));
        QCOMPARE(list(u"select 图片 from qctp order by tpid"_s), u"02,04"_s);
        // Moving to car 2 shows its two photos through the master link.
        QVERIFY(cars.moveTo(1));
        QCOMPARE(photos.rowCount(), 2);
    }

    void optionListsCategoriesEntriesAndNames()
    {
        // The fresh database already holds three categories; this adds a fourth whose name
        // contains a quote.
        QVERIFY(db->exec(u"insert into zllb (zid, 资料类别) values (4, '车况''等级')"_s));
        QVERIFY(db->exec(u"insert into zlmc (zid, 名称) values (1, '张伟'), (2, '轮胎'), (1, '李娜'), (1, '张伟'), "
                         "(4, 'A级'), (2, '脚垫')"_s));
        // Rows changed since they were made keep their place (key order).
        QVERIFY(db->exec(u"update zllb set 资料类别 = '业务员' where zid = 1"_s));
        // These updates change nothing, yet the rows must keep their key order.
        QVERIFY(db->exec(u"update zlmc set 名称 = '轮胎' where 名称 = '轮胎'"_s));
        QVERIFY(db->exec(u"update zlmc set 名称 = '张伟' where 名称 = '张伟'"_s));
        Query cats(&app().connection());
        cats.setSql(data::OptionListStore::categoriesStatement());
        QVERIFY(cats.open());
        QCOMPARE(cats.rowCount(), 4);
        QCOMPARE(cats.value(0, u"资料类别"_s).toString(), u"业务员"_s);
        QCOMPARE(cats.value(1, u"资料类别"_s).toString(), u"配件"_s);
        QCOMPARE(cats.value(2, u"资料类别"_s).toString(), u"车身颜色"_s);
        Query entries(&app().connection());
        entries.setSql(data::OptionListStore::entriesStatement());
        entries.setMaster(&cats);
        QVERIFY(entries.open());
        // Category 1 lists all three entries, including the repeated name; names() below removes
        // the repeat.
        QCOMPARE(entries.rowCount(), 3);
        QVERIFY(cats.moveTo(1));
        QCOMPARE(entries.rowCount(), 2);
        QCOMPARE(entries.value(0, u"名称"_s).toString(), u"轮胎"_s);

        auto& lists = app().optionLists();
        // Each name once, in the order they were first entered.
        QCOMPARE(lists.names(u"业务员"_s), std::optional<QStringList>(QStringList { u"张伟"_s, u"李娜"_s }));
        QCOMPARE(lists.names(u"配件"_s), std::optional<QStringList>(QStringList { u"轮胎"_s, u"脚垫"_s }));
        QCOMPARE(lists.names(u"车况'等级"_s), std::optional<QStringList>(QStringList { u"A级"_s }));
        // An unknown category gives an empty list, not a failure.
        QCOMPARE(lists.names(u"没有这个类别"_s), std::optional<QStringList>(QStringList()));
    }

    // --- users -----------------------------------------------------------------------------

    void usersFindIsExactAndTakesTheFirstOfTwo()
    {
        QVERIFY(db->exec(u"insert into usertable (_rowkey, 用户, 密码, 权限) values "
                         "(10, 'zhang', 'p1', '查看'), (11, 'Zhang', 'p2', '管理'), (12, 'Zhang', 'p3', '录入'), "
                         "(13, 'O''Brien', NULL, '查看'), (14, '王%', 'p5', '查看')"_s));
        auto& users = app().users();
        const auto all = users.all();
        QVERIFY(all);
        // The five inserted users plus the default Admin, which comes first with no password.
        QCOMPARE(all->size(), 6);
        QCOMPARE(all->first().name, u"Admin"_s);
        QCOMPARE(all->first().right, u"管理"_s);
        QVERIFY(all->first().password.isNull());

        // find is exact and case-sensitive. Of the two rows spelt the same, the lower key is
        // returned.
        const auto zhang = users.find(u"Zhang"_s);
        QVERIFY(zhang);
        QCOMPARE(zhang->key, 11);
        QCOMPARE(zhang->password, QVariant(u"p2"_s));
        QCOMPARE(users.find(u"zhang"_s)->key, 10);
        QCOMPARE(users.find(u"O'Brien"_s)->key, 13);
        QCOMPARE(users.find(u"王%"_s)->key, 14);
        // A different case, a trailing blank, a prefix, a name without its % and empty text all
        // find nothing, and none of them sets an error.
        for (const auto& absent : { u"ZHANG"_s, u"Zhang "_s, u"Zh"_s, u"王"_s, u""_s }) {
            QVERIFY2(!users.find(absent), qPrintable(absent));
            QCOMPARE(users.lastError(), QString()); // not there is no error
        }
        QCOMPARE(users.byKey(12)->right, u"录入"_s);
        QVERIFY(!users.byKey(99));
    }

    void usersSetPasswordStoresTheValueAsGiven()
    {
        auto& users = app().users();
        const qint64 admin = users.find(u"Admin"_s)->key;
        // A hash containing $, commas and quotes is stored byte for byte.
        const QString hash = u"$argon2id$v=19$m=65536,t=2,p=1$'quote'$x"_s;
        QVERIFY(users.setPassword(admin, hash));
        QCOMPARE(users.byKey(admin)->password, QVariant(hash));
        QVERIFY(users.setPassword(admin, u""_s));
        // An empty password is stored as '' and a null QVariant as NULL; the quoting in the query
        // shows which one is there.
        QCOMPARE(tool(u"select coalesce(%1 || 密码 || %1, 'NULL') from usertable"_s.arg(u"''''"_s)), u"''"_s);
        QVERIFY(users.setPassword(admin, QVariant()));
        QCOMPARE(tool(u"select coalesce(%1 || 密码 || %1, 'NULL') from usertable"_s.arg(u"''''"_s)), u"NULL"_s);
    }

    void signedInRightIsReadFresh()
    {
        // With nobody signed in the right is empty.
        QCOMPARE(app().signedInRight(), QString());
        const qint64 admin = app().users().find(u"Admin"_s)->key;
        app().signIn(admin);
        QVERIFY(app().isSignedIn());
        QCOMPARE(app().signedInRight(), u"管理"_s);
        // The right is read again on each call, so changes in the table show at once, and a
        // deleted user gives empty text.
        QVERIFY(db->exec(u"update usertable set 权限 = '查看'"_s));
        QCOMPARE(app().signedInRight(), u"查看"_s);
        QVERIFY(db->exec(u"delete from usertable"_s));
        QCOMPARE(app().signedInRight(), QString());
    }

    // --- settings and backup record ------------------------------------------------------------

    void settingsRowIsMadeWhenMissing()
    {
        auto& settings = app().settings();
        // No settings row yet: nullopt with an empty lastError means there is nothing to read, not
        // a failure.
        QCOMPARE(settings.onSaleOnly(), std::nullopt);
        QCOMPARE(settings.lastError(), QString());
        // Setting the value makes the missing row.
        QVERIFY(settings.setOnSaleOnly(true));
        QCOMPARE(tool(u"select 是否按客户 from 销货单位"_s), u"1"_s);
        QCOMPARE(settings.onSaleOnly(), std::optional<bool>(true));
        QVERIFY(settings.setOnSaleOnly(false));
        QCOMPARE(tool(u"select 是否按客户 from 销货单位"_s), u"0"_s);
        QCOMPARE(settings.onSaleOnly(), std::optional<bool>(false));
    }

    void settingsRowIsTheFirstByShortName()
    {
        // The first row by short name is 甲, whose value is NULL, so the answer is nullopt.
        QVERIFY(db->exec(u"insert into 销货单位 (中文简称, 是否按客户) values ('乙', 1), ('甲', NULL)"_s));
        auto& settings = app().settings();
        QCOMPARE(settings.onSaleOnly(), std::nullopt); // 甲 (jia) comes before 乙 (yi) and holds none
        QCOMPARE(settings.lastError(), QString());
        QVERIFY(settings.setOnSaleOnly(true));
        // Only the first row by short name is written; the other keeps its 1.
        QCOMPARE(list(u"select 中文简称 || '=' || 是否按客户 from 销货单位 order by _rowkey"_s), u"乙=1,甲=1"_s);
        QVERIFY(settings.setOnSaleOnly(false));
        QCOMPARE(list(u"select 中文简称 || '=' || 是否按客户 from 销货单位 order by _rowkey"_s), u"乙=1,甲=0"_s);

        // Rows of the same short name: the first made, even when another was changed since.
        QVERIFY(db->exec(u"delete from 销货单位"_s));
        // Rows with no short name: the one made first is used, even after the other is changed.
        QVERIFY(db->exec(u"insert into 销货单位 (是否按客户) values (1), (0)"_s));
        QVERIFY(db->exec(u"update 销货单位 set 公司电话 = '8888' where 是否按客户 = 1"_s));
        QCOMPARE(settings.onSaleOnly(), std::optional<bool>(true));
    }

    void shopDetailsKeepTheOtherSettings()
    {
        auto& settings = app().settings();
        const auto none = settings.shopDetails();
        QVERIFY(none);
        // No row yet: shopDetails returns an empty ShopDetails, not nullopt.
        QCOMPARE(*none, data::ShopDetails());

        // A new row, then the first row by short name updated: the on-sale setting stays.
        const data::ShopDetails shop { u"诚信二手车行"_s, u"南京市中山路1号"_s, u"025-1234567"_s, u"老王"_s,
            u"13800000000"_s, QByteArray("\x89PNG\0bytes", 11),
            // The terms are long and keep their lines: the column has no limit.
            u"一、车辆按现状交付。\n二、"_s + QString(300, u'条') };
        QVERIFY(settings.setShopDetails(shop));
        QCOMPARE(settings.shopDetails(), std::optional(shop));
        QVERIFY(settings.setOnSaleOnly(true));
        data::ShopDetails changed = shop;
        changed.name = u"诚信车行"_s;
        changed.logo.clear();
        changed.terms.clear();
        // The second save updates the same row, which keeps the on-sale setting and stays the only
        // row.
        QVERIFY(settings.setShopDetails(changed));
        QCOMPARE(settings.shopDetails(), std::optional(changed));
        QCOMPARE(settings.onSaleOnly(), std::optional<bool>(true));
        QCOMPARE(tool(u"select count(*) from 销货单位"_s), u"1"_s);
    }

    void backupRecordWritesItsFirstRow()
    {
        auto& record = app().backupRecord();
        // No backup has been recorded yet: last() is empty and no error is set.
        QVERIFY(!record.last());
        QCOMPARE(record.lastError(), QString());
        QVERIFY(record.record(QDateTime(QDate(2026, 12, 13), QTime(10, 5, 9)), u"/备份/it's 100%/20261213"_s));
        // The time is stored as text with date and time to the second.
        QCOMPARE(tool(u"select bk_time, bk_path from bktime"_s), u"2026-12-13 10:05:09|/备份/it's 100%/20261213"_s);
        QVERIFY(record.record(QDateTime(QDate(2026, 12, 14), QTime(8, 0)), u"/备份/20261214"_s));
        // A second record overwrites the one row instead of adding another.
        QCOMPARE(tool(u"select bk_time, bk_path from bktime"_s), u"2026-12-14 08:00:00|/备份/20261214"_s);
        const auto last = record.last();
        QVERIFY(last);
        QCOMPARE(last->time, u"2026-12-14 08:00:00"_s);
        QCOMPARE(last->folder, u"/备份/20261214"_s);

        // With more rows than one, the first is the record.
        QVERIFY(db->exec(u"insert into bktime (bk_time, bk_path) values ('2020-01-01', '/旧')"_s));
        QVERIFY(record.record(QDateTime(QDate(2026, 12, 15), QTime(9, 0)), u"/备份/20261215"_s));
        // With two rows, the first by key is overwritten and the other is left as it was.
        QCOMPARE(list(u"select bk_path from bktime order by _rowkey"_s), u"/备份/20261215,/旧"_s);
        QCOMPARE(record.last()->folder, u"/备份/20261215"_s);
    }

    // --- failures ------------------------------------------------------------------------------

    void everyStoreReportsAClosedDatabase()
    {
        // With the database closed, every store call fails and sets a non-empty lastError, and the
        // signed-in right reads as empty.
        db->closeDatabase();
        QVERIFY(!app().brands().all());
        QVERIFY(!app().brands().lastError().isEmpty());
        QVERIFY(!app().brands().add(0, u"德系"_s));
        QVERIFY(!app().brands().rename(1, u"a"_s, u"b"_s));
        QVERIFY(!app().brands().lastError().isEmpty());
        QVERIFY(!app().users().find(u"Admin"_s));
        QVERIFY(!app().users().lastError().isEmpty());
        QVERIFY(!app().settings().onSaleOnly());
        QVERIFY(!app().settings().lastError().isEmpty());
        QVERIFY(!app().settings().setOnSaleOnly(true));
        QVERIFY(!app().backupRecord().last());
        QVERIFY(!app().backupRecord().record(QDateTime::currentDateTime(), u"/x"_s));
        QVERIFY(!app().backupRecord().lastError().isEmpty());
        QVERIFY(!app().optionLists().names(u"业务员"_s));
        QVERIFY(!app().optionLists().lastError().isEmpty());
        QVERIFY(!app().photos().removeAll(1));
        QVERIFY(!app().photos().lastError().isEmpty());
        QCOMPARE(app().signedInRight(), QString());
    }

    // --- reopening the file ------------------------------------------------------------------------

    void reopenRestoresTheDatasetsThatWereOpen()
    {
        // Only the file engine swaps the file under the connection.
        if (db->onServer())
            QSKIP("a file put in place of the file (the server's restore: tests/pg)");
        QVERIFY(db->exec(u"insert into cust_sp (id, 名称) values (1, '旧车')"_s));
        QVERIFY(db->exec(u"insert into qctp (id, 图片) values (2, x'02'), (2, x'03')"_s));
        const QString copy = db->folder().filePath(u"copy.mdb"_s);
        QVERIFY(db->exec(u"insert into cust_sp (id, 名称) values (2, '新车')"_s));
        // The copy holds both cars; car 2 is then deleted from the live file, so the copy differs
        // from it.
        QVERIFY(app().connection().backupTo(copy)); // the file a restore puts back: two cars
        QVERIFY(db->exec(u"delete from cust_sp where id = 2"_s));

        // cars is the program's own dataset and photos its detail. closed is never opened, to
        // check that reopening leaves it closed.
        Query& cars = app().cars();
        cars.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(cars.open());
        QCOMPARE(cars.rowCount(), 1);
        Query photos(&app().connection());
        photos.setSql(data::PhotoStore::photosOfCar());
        photos.setMaster(&cars);
        QVERIFY(photos.open());
        Query closed(&app().connection());
        closed.setSql({ u"select * from cust"_s });
        QVERIFY(cars.setValue(u"名称"_s, u"未保存"_s)); // pending: dropped with the old file

        // The restore replaces the file under the open connection.
        QVERIFY(QFile::remove(db->filePath()));
        QVERIFY(QFile::copy(copy, db->filePath()));
        QString error;
        // Reopening brings back each dataset that was open, in Browse and with the copy's rows.
        // The pending edit is dropped, and the dataset that was never opened stays closed.
        QVERIFY2(app().reopenDatabase(&error), qPrintable(error));
        QCOMPARE(error, QString());
        QVERIFY(cars.isOpen());
        QCOMPARE(cars.state(), Query::Browse);
        QCOMPARE(cars.rowCount(), 2);
        QCOMPARE(cars.value(u"名称"_s).toString(), u"旧车"_s);
        QVERIFY(photos.isOpen());
        QVERIFY(cars.moveTo(1));
        // Car 2 exists again in the copy and has two photos.
        QCOMPARE(photos.rowCount(), 2); // the detail follows its master in the new file
        QVERIFY(!closed.isOpen());

        // Writes go to the new file.
        QVERIFY(cars.setValue(u"名称"_s, u"改过"_s));
        QVERIFY(cars.post());
        // The post writes into the swapped-in file.
        QCOMPARE(tool(u"select group_concat(名称) from cust_sp"_s), u"旧车,改过"_s);
    }

    void reopenReportsAFileThatIsNotOurs()
    {
        if (db->onServer())
            QSKIP("the file's own check");
        Query& cars = app().cars();
        cars.setSql({ u"select * from cust_sp"_s });
        QVERIFY(cars.open());
        QVERIFY(QFile::remove(db->filePath()));
        QFile f(db->filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Puts a file that is not a database in place of the real one.
        f.write("not a database at all");
        f.close();
        QString error;
        // The reopen fails with a message, the program is no longer ready, and the open dataset is
        // closed.
        QVERIFY(!app().reopenDatabase(&error));
        QVERIFY2(error.contains(u"不是本程序的数据库"_s), qPrintable(error));
        QVERIFY(!app().isReady());
        QVERIFY(!cars.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
