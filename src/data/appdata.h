#pragma once
// What the main window owns and shares: the connection `cnn`, the program folder and
// the shared datasets that other windows bind to.
#include "connection.h"
#include "query.h"

#include <QObject>

namespace data {

class AppData : public QObject {
    Q_OBJECT
public:
    // Makes the datasets (closed, with their first statements); opens nothing.
    explicit AppData(const QString& programFolder, QObject* parent = nullptr);

    // Opens (or on the first start creates) trfp.mdb of the program folder.
    Connection::Result openDatabase() { return cnn.open(programFolder); }

    QString programFolder; // ends in a separator
    Connection cnn;

    Query userqry;    // user accounts; the login leaves it on the signed-in user
    Query xhqry;      // settings row (on-sale setting 是否按客户)
    Query sele_qry;   // the current brand (cust)
    Query seledt_qry; // the car list; its current row is the current car
    Query skhqry;     // pick list: brands named by cars
    Query shpqry;     // pick list: car names
    Query sjsrqry;    // pick list: brokers
    Query sywqry;     // pick list: salespersons
    Query q2;         // salesperson option list, read once at start-up

    // Row key of the user who signed in; rights are read from that record.
    qint64 signedInUser = 0;
    bool signedIn = false;
    // The right (权限) of the signed-in user, read fresh from the database; empty
    // when that record is gone.
    QString signedInRight();
};

} // namespace data
