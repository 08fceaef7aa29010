#include "program.h"

#include "epass.h"
#include "fpmain.h"
#include "login.h"

#include "admin/sjbkform.h"
#include "admin/sjhfform.h"
#include "cars/jczl.h"
#include "cars/qczl.h"
#include "stats/tj.h"

namespace shell {

Program::~Program()
{
    // Windows that bind to the main window's datasets go before it.
    tj.reset();
    qczl.reset();
    jczl.reset();
    sjhf.reset();
    sjbk.reset();
    epass.reset();
    login.reset();
    form1.reset();
}

std::unique_ptr<Program> createProgram(const QString& programFolder, QString* error)
{
    auto p = std::make_unique<Program>();
    p->form1 = std::make_unique<TForm1>(programFolder);
    if (!p->form1->databaseReady()) {
        if (error)
            *error = p->form1->app().cnn.lastError();
        return p;
    }
    data::AppData& app = p->form1->app();
    p->login = std::make_unique<TloginForm>(app);
    p->epass = std::make_unique<TepassForm>(app);
    p->sjbk = std::make_unique<admin::Tsjbk_form>(app);
    p->sjhf = std::make_unique<admin::Tsjhf_form>(app);
    p->jczl = std::make_unique<cars::TjczlForm>(app);
    p->qczl = std::make_unique<cars::TqczlForm>(app);
    p->tj = std::make_unique<stats::Ttj_Form>(app);
    p->form1->setWindows({ p->login.get(), p->epass.get(), p->sjbk.get(), p->sjhf.get(), p->jczl.get(),
        p->qczl.get(), p->tj.get() });
    return p;
}

} // namespace shell
