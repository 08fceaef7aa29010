#pragma once
// Backup and restore of the server's data through the single-seat file: a backup
// is a trfp.mdb of this program that opens on any machine, taken as one consistent
// state of the server; a restore loads such a file in place of the server's data in
// one transaction. No widgets: the caller shows the progress and the outcome. The
// connection offers both (PgEngine::databaseOps(), data::Connection::backUp and
// restoreFrom), with the status bar's name of the server and the other seats.
#include <QString>
#include <QStringList>
#include <functional>

namespace pg {

class Server;

struct CopyProgress {
    enum class Stage {
        Checking, // the file to restore is checked (or the earlier program's file converted)
        SafetyCopy, // the server's data is copied into the safety copy
        Reading, // backup: a table is read from the server into the file
        Loading, // restore: a table of the file is written to the server
    };
    Stage stage = Stage::Reading;
    QString table; // the table being copied ("cust_sp"), empty while checking
    qint64 done = 0; // its rows copied so far
    qint64 total = 0; // its rows
    int tableIndex = 0; // 0-based, of tableCount
    int tableCount = 0;
};
// Called when a table starts, every few hundred rows and when it ends. Returning
// false stops the work: a backup leaves nothing behind, a restore rolls back.
using ProgressCallback = std::function<bool(const CopyProgress&)>;

// Copies every row of the program's tables on the server, with its keys, into a
// new trfp.mdb at `target` (the folder is made if missing). All tables are read in
// one read-only repeatable-read transaction, so the file holds one state of the
// server whatever other seats write meanwhile. The row versions stay on the
// server. The file is built beside the target under a temporary name, checked
// (every page, the row count of every table) and renamed over the target in one
// step; on failure an earlier target is as it was and nothing is left behind.
// False with the reason in Chinese.
bool backupToFile(Server& server, const QString& target, const ProgressCallback& progress, QString* error);

// The seats other than this one connected to the server's database, by machine
// ("本机" for the same computer); empty when none. False with `error` when the
// server cannot be asked.
bool otherSeats(Server& server, QStringList* machines, QString* error);

// Puts the rows of `source`, a trfp.mdb of this program, in place of the server's
// data (the earlier program's database is converted by the caller). Refused while
// another seat is connected (the message names the machines). An empty server
// database gets the program's tables first, so this also moves a single-seat shop
// onto a server. Before anything changes, the server's data is copied to
// `safetyCopyTarget` (as by backupToFile). Then in one transaction: every row of
// the program's tables deleted, every row of the file inserted with its keys, the
// key counters set past the highest key. Any failure leaves the server's rows as
// they were; false with the reason in Chinese.
bool restoreFromFile(Server& server, const QString& source, const QString& safetyCopyTarget,
    const ProgressCallback& progress, QString* error);

} // namespace pg
