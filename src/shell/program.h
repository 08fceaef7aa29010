#pragma once
// Every window of the program, created once in their fixed order.
#include <QString>
#include <memory>

namespace admin {
class Tsjbk_form;
class Tsjhf_form;
}
namespace cars {
class TjczlForm;
class TqczlForm;
}
namespace stats { class Ttj_Form; }

namespace shell {

class TForm1;
class TloginForm;
class TepassForm;

struct Program {
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TloginForm> login;
    std::unique_ptr<TepassForm> epass;
    std::unique_ptr<admin::Tsjbk_form> sjbk;
    std::unique_ptr<admin::Tsjhf_form> sjhf;
    std::unique_ptr<cars::TjczlForm> jczl;
    std::unique_ptr<cars::TqczlForm> qczl;
    std::unique_ptr<stats::Ttj_Form> tj;

    ~Program();
};

// Creates the main window (which opens the database) and, when the database is
// ready, every other window. On failure `error` holds the message for the user and
// no window but the (hidden) main window exists.
std::unique_ptr<Program> createProgram(const QString& programFolder, QString* error);

} // namespace shell
