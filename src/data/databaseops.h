#pragma once
// What the windows need of the database as a whole, whatever engine holds it: its
// name for the status bar, a backup into a trfp.mdb, putting such a file in place of
// the data, and the other seats connected. The connection offers these (connection.h)
// for its file; another engine hands out its own through Engine::databaseOps().
#include <QString>
#include <QStringList>
#include <functional>

namespace data {

// What a copy tells while it runs.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    // A new stage begins: copying `bytes` (0: a stage of unknown length).
    virtual void begin(const QString& what, qint64 bytes)
    {
        Q_UNUSED(what)
        Q_UNUSED(bytes)
    }
    // Once when a copy starts and once per block; also now and then during a check.
    virtual void step() { }
};

// The database in use, for the status bar: what it is ("数据库：" or "数据库服务器："),
// its name, and the whole of it for the tip. Never a password.
struct DatabasePlace {
    QString kind;
    QString name;
    QString tip;
};

// Closes every dataset and the database, runs `whileClosed` (a restore puts another
// file in place then), opens and reads everything again (AppData::reopenDatabase).
using Reopen = std::function<bool(QString* error, const std::function<bool(QString*)>& whileClosed)>;

class DatabaseOps {
public:
    virtual ~DatabaseOps() = default;

    virtual DatabasePlace place() const = 0;
    // A new trfp.mdb of this program at `target` (its folder exists), holding one
    // consistent state of the data; an earlier file there is replaced only once the
    // new one is complete. False with the reason in Chinese.
    virtual bool backUp(const QString& target, CopyProgress* progress, QString* error) = 0;
    // The machines of the other seats connected to the same data; none on a file.
    virtual bool otherSeats(QStringList* machines, QString* error) = 0;
    // Puts the data of `file` (a trfp.mdb of this program) in place of the data in
    // use, after the data as it is now was kept at `safetyCopy` (a trfp.mdb, its
    // folder made when missing). Any failure leaves the data as it was and says so
    // (unchangedText()). `reopen` makes the datasets read the restored data.
    virtual bool restoreFrom(
        const QString& file, const QString& safetyCopy, CopyProgress* progress, const Reopen& reopen, QString* error)
        = 0;
    // The sentence that ends a refused or failed restore: the data is as it was.
    virtual QString unchangedText() const = 0;

    // A short text that differs whenever the data has changed since it was last
    // read (two equal marks: nothing changed between them). Empty when the engine
    // cannot tell now: the caller then takes it as changed. False with the reason.
    virtual bool changeMark(QString* mark, QString* error) = 0;
    // About how many bytes a copy of the data takes (what the free space of a
    // backup folder is compared with); -1 when it cannot be told.
    virtual qint64 copyBytes() = 0;
};

} // namespace data
