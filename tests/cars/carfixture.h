#pragma once
// A temporary program folder with a fresh trfp.mdb, scripted dialogs and helpers
// to put cars in and read them back, for the tests of the car windows.
#include "cars/carlistfilter.h"
#include "data/appdata.h"
#include "data/query.h"
#include "ui/scripteddialogs.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace carstest {

using namespace Qt::StringLiterals;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<data::AppData> app;
    std::unique_ptr<cars::CarListFilter> filter; // what the car list shows
    ui::ScriptedDialogs dlg;
    bool ok = false;

    Fixture()
    {
        app = std::make_unique<data::AppData>(dir.path());
        ok = app->openDatabase() == data::Connection::Result::Created;
        filter = std::make_unique<cars::CarListFilter>(app->cars());
    }

    // Stores a car with the given values; its new id.
    qint64 addCar(const QHash<QString, QVariant>& values)
    {
        data::Query q(&app->connection());
        q.setSql({ u"select * from cust_sp where 1=0"_s });
        if (!q.open() || !q.append())
            return 0;
        for (auto it = values.begin(); it != values.end(); ++it)
            q.setValue(it.key(), it.value());
        if (!q.post())
            qWarning() << q.lastError();
        return q.value(u"id"_s).toLongLong();
    }

    // A value of a car as stored in the database.
    QVariant stored(qint64 id, const QString& column)
    {
        data::Query q(&app->connection());
        q.setSql({ u"select * from cust_sp where id=:id"_s });
        q.setParam(u"id"_s, id);
        if (!q.open() || q.rowCount() != 1)
            return QVariant(u"<no such car>"_s);
        return q.value(column);
    }

    QList<QVariantList> rows(const QString& sql)
    {
        data::Query q(&app->connection());
        q.setSql({ sql });
        QList<QVariantList> out;
        if (!q.open())
            return out;
        for (int r = 0; r < q.rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < q.columns().size(); ++c)
                row << q.value(r, c);
            out << row;
        }
        return out;
    }

    // The car list in the order of the keys (no filter in force).
    bool listCars()
    {
        app->cars().setSql({ u"select * from cust_sp order by id"_s });
        return app->cars().open();
    }

    int messages() const
    {
        int n = 0;
        for (const auto& s : dlg.shown)
            n += s.kind == u"message"_s;
        return n;
    }
};

// Types text as the user would, one character at a time (also Chinese).
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Selects everything in a line edit and deletes it, as the user would.
inline void clearText(QWidget* w)
{
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Backspace);
}

} // namespace carstest
